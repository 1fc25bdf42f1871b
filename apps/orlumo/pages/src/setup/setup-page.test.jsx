// The setup page over the shell mock: what each answer shows and what each button sends.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { SetupPage } from './SetupPage.jsx';

let shell;
beforeEach(() => {
  vi.useFakeTimers();
  shell = installShellMock();
  shell.handle('plugin:app|name', () => 'Travoline Orlumo');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
async function open(permissions, readiness = { status: 'ready' }) {
  shell.handle('permission_state', () => permissions);
  shell.handle('capture_readiness', () => readiness);
  const view = render(
    <WordsContext.Provider value={wordsIn('en')}>
      <SetupPage />
    </WordsContext.Provider>,
  );
  await flush();
  return view;
}
const active = (view) => view.container.querySelector('.setup-step--active');
const texts = (view) => [...view.container.querySelectorAll('.setup-step')].map((s) => s.textContent);
const button = (view, action) => active(view).querySelector(`button[data-action="${action}"]`);
const calls = (name) => shell.calls.filter((c) => c.name === name);

describe('the setup page', () => {
  it('walks both grants, then finishes; the native side hides the window', async () => {
    const view = await open({ screen_recording: true, accessibility: true });
    expect(document.querySelector('h1').textContent).toBe('Set up Travoline Orlumo');
    expect(view.container.querySelector('.setup-head p').textContent).toBe(
      'To record your screen, allow these permissions on this Mac.',
    );
    expect(texts(view)).toEqual([
      '✓Travoline can name what you click',
      '✓Travoline can see your screen',
      '3Finish setupTravoline can be opened from the menu bar.Finish',
    ]);
    shell.handle('finish_setup', () => null);
    fireEvent.click(button(view, 'finish'));
    await flush();
    expect(calls('finish_setup')).toHaveLength(1);
  });

  it('turns Finish into Restart when the finish asks for one, and shows any other refusal', async () => {
    const view = await open({ screen_recording: true, accessibility: true });
    shell.handle('finish_setup', () => shell.refuse('notFinished'));
    const reads = calls('permission_state').length;
    fireEvent.click(button(view, 'finish'));
    await flush();
    expect(active(view).textContent).toBe('3Finish setupCould not finish setup. Try again.Finish');
    expect(calls('permission_state').length).toBe(reads + 1); // asked again

    shell.handle('finish_setup', () => shell.refuse('needsRestart'));
    fireEvent.click(button(view, 'finish'));
    await flush();
    expect(active(view).textContent).toBe('3RestartTravoline can be opened from the menu bar.Restart Travoline');
    shell.handle('restart_app', () => shell.refuse('recordingUnderWay'));
    fireEvent.click(button(view, 'restart'));
    await flush();
    expect(active(view).textContent).toBe('3RestartStop the recording first.Restart Travoline');
    shell.handle('restart_app', () => shell.refuse('failed'));
    fireEvent.click(button(view, 'restart'));
    await flush();
    expect(active(view).querySelector('.setup-line').textContent).toBe(
      'Could not restart. Choose "Quit Travoline Orlumo", then open it again.',
    );
  });

  it('reads "Opening…" until the trip asks or ends, at most 5 s, and then asks again', async () => {
    const view = await open({ screen_recording: false, accessibility: false }, { status: 'blocked' });
    let phases = null;
    shell.handle('open_privacy_pane', (args) => {
      phases = args.phases.__channel__;
      return null;
    });
    fireEvent.click(button(view, 'open'));
    await flush();
    expect(calls('open_privacy_pane')[0].body.grant).toBe('accessibility');
    expect(button(view, 'open').textContent).toBe('Opening…');
    fireEvent.click(button(view, 'open'));
    expect(calls('open_privacy_pane')).toHaveLength(1); // a second press while it opens
    await act(() => vi.advanceTimersByTimeAsync(4999));
    expect(button(view, 'open').textContent).toBe('Opening…');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(button(view, 'open').textContent).toBe('Open System Settings');

    // The trip reports unlisted: the step offers the restart.
    const reads = calls('permission_state').length;
    act(() => shell.send(phases, 'unlisted'));
    await flush();
    expect(calls('permission_state').length).toBe(reads + 1);
    expect(button(view, 'restart').textContent).toBe('Restart Travoline');
  });

  it('offers the reset when the card says the grant is stuck, and words its refusals', async () => {
    const view = await open({ screen_recording: false, accessibility: false }, { status: 'blocked' });
    act(() => shell.emit('pane://stuck', { grant: 'accessibility', sign: 'refused' }));
    await flush();
    expect([...active(view).querySelectorAll('button')].map((b) => [b.textContent, b.className])).toEqual([
      ['Open System Settings', ''],
      ['Reset and try again', 'primary'],
    ]);
    act(() => shell.emit('pane://stuck', { grant: 'accessibility', sign: 'returned' }));
    await flush();
    expect([...active(view).querySelectorAll('button')].map((b) => [b.textContent, b.className])).toEqual([
      ['Reset and try again', ''],
      ['Open System Settings', 'primary'],
    ]);
    shell.handle('reset_and_retry', () => shell.refuse('recordingUnderWay'));
    fireEvent.click(button(view, 'reset'));
    await flush();
    expect(active(view).querySelector('.setup-line').textContent).toBe('Stop the recording first.');
    // The stuck sign was cleared with the reset.
    expect([...active(view).querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Open System Settings']);
    shell.handle('reset_and_retry', () => shell.refuse('failed'));
    act(() => shell.emit('pane://stuck', { grant: 'accessibility', sign: 'refused' }));
    fireEvent.click(button(view, 'reset'));
    await flush();
    expect(active(view).querySelector('.setup-line').textContent).toBe('Could not reset. Try again.');
  });

  it('shows the restart Screen Recording needs and the regrant it asks for', async () => {
    let view = await open({ screen_recording: true, accessibility: true }, { status: 'needsRestart' });
    expect(texts(view)[1]).toBe('✓Screen Recording is allowed');
    expect(active(view).textContent).toBe('3RestartTravoline can be opened from the menu bar.Restart Travoline');
    cleanup();
    view = await open({ screen_recording: true, accessibility: true }, { status: 'needsRegrant' });
    expect(active(view).querySelector('.setup-line').textContent).toBe(
      'Turn "Travoline Orlumo" off and on again under Screen Recording.',
    );
  });

  it('shows a problem panel when the permissions cannot be read, and tries again', async () => {
    const view = await open(shell.refuse('failed'));
    expect(view.container.querySelector('.setup-problem').textContent).toBe(
      'Could not check permissions. Try again.Try again',
    );
    shell.handle('permission_state', () => ({ screen_recording: true, accessibility: false }));
    fireEvent.click(view.container.querySelector('.setup-problem button'));
    await flush();
    expect(active(view).querySelector('.setup-step-title').textContent).toBe('Accessibility');
  });

  it('reads the state again when the window gains focus and when the card lands', async () => {
    const view = await open({ screen_recording: true, accessibility: false }, { status: 'blocked' });
    shell.handle('permission_state', () => ({ screen_recording: true, accessibility: true }));
    act(() => window.dispatchEvent(new Event('focus')));
    await flush();
    expect(active(view).querySelector('.setup-step-title').textContent).toBe('Finish setup');
    shell.handle('permission_state', () => ({ screen_recording: true, accessibility: false }));
    act(() => shell.emit('pane://landed', null));
    await flush();
    expect(active(view).querySelector('.setup-step-title').textContent).toBe('Accessibility');
  });
});
