import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { ViewerPage } from './ViewerPage.jsx';
import { presented, viewStep, viewText } from './fixtures.js';

const settle = async () => {
  for (let i = 0; i < 4; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
};
const MARKUP = '<img src=x onerror=alert(1)>';

let shell;

async function open(answer, over = {}) {
  shell = installShellMock();
  shell.handle('presented_guide', () => (typeof answer === 'string' ? shell.refuse(answer) : answer));
  shell.handle('close_viewer', () => null);
  shell.handle('open_guide', () => null);
  for (const [name, fn] of Object.entries(over)) shell.handle(name, fn);
  const view = render(
    <WordsContext.Provider value={wordsIn('en')}>
      <ViewerPage />
    </WordsContext.Provider>,
  );
  await settle();
  return view;
}

const $ = (view, css) => view.container.querySelector(css);
const $$ = (view, css) => [...view.container.querySelectorAll(css)];
const text = (view, css) => $(view, css)?.textContent ?? null;
const press = async (node) => {
  fireEvent.click(node);
  await settle();
};
const key = async (k) => {
  fireEvent.keyDown(document, { key: k });
  await settle();
};

afterEach(cleanup);

describe('the viewer page', () => {
  it.each([
    ['nothing presented', null, ['This guide is no longer in the library.', 'Close this window and choose another guide in the Library.']],
    ['a library away', 'libraryAway', ['Your library’s folder is not connected.', 'Connect the drive or the share it is on.']],
  ])('shows the gone screen for %s', async (_, answer, want) => {
    const view = await open(answer);
    expect([text(view, '.qv-gone-title'), text(view, '.qv-gone-hint')]).toEqual(want);
    expect(text(view, '.qv-titlebar')).toBe('');
  });

  it('plays an empty guide from the cover straight to the end screen', async () => {
    const view = await open(presented([]));
    expect(text(view, '.qv-cover-count')).toBe('No steps yet');
    expect(text(view, '.qv-position')).toBe('No steps yet');
    expect($$(view, '.qv-segment')).toHaveLength(0);
    await press($(view, '.qv-start'));
    expect(text(view, '.qv-end-title')).toBe('You reached the end of the guide.');
    expect($(view, '[aria-label="Next step"]').disabled).toBe(true);
  });

  it('walks the slides with the keys and labels each segment', async () => {
    const guide = presented([viewStep(1, { after: [viewText(3, 'Check the total', { link: { label: 'Read more', url: 'https://example.com' } })] }), viewStep(2)]);
    const view = await open(guide);
    expect(text(view, '.qv-title')).toBe('Send the monthly report');
    expect(text(view, '.qv-position')).toBe('3 steps');
    expect($$(view, '.qv-segment').map((s) => s.getAttribute('aria-label'))).toEqual(['Step 1 of 3', 'Step 2 of 3', 'Step 3 of 3']);
    expect($(view, '[aria-label="Previous step"]').disabled).toBe(true);
    await key('ArrowRight');
    expect(text(view, '.qv-position')).toBe('Step 1 of 3');
    expect(text(view, '.qv-bubble-title')).toBe('Click Button 1');
    await key('ArrowRight');
    expect(text(view, '.qv-text-title')).toBe('Check the total');
    await press($(view, '.qv-link'));
    expect(shell.calls.filter((c) => c.name === 'open_step_link').map((c) => c.body)).toEqual([{ seq: 3 }]);
    await press($$(view, '.qv-segment')[0]);
    expect(text(view, '.qv-position')).toBe('Step 1 of 3');
    expect($$(view, '.qv-segment.qv-lit')).toHaveLength(1);
    await key('End');
    expect(text(view, '.qv-position')).toBe('Step 3 of 3');
  });

  it('sets outside text as text everywhere', async () => {
    const step = viewStep(1, {
      nameOverride: MARKUP,
      descriptionOverride: MARKUP,
      notes: [{ kind: 'warning', text: MARKUP }],
      annotations: [{ type: 'callout', id: 'c', number: 1, x: 10, y: 10, label: MARKUP }],
      after: [viewText(3, MARKUP, { description: MARKUP, notes: [{ kind: 'tip', text: MARKUP }], link: { label: MARKUP, url: 'https://example.com' } })],
    });
    const guide = presented([step, viewStep(2)], {
      title: MARKUP,
      apps: [
        { seq: 1, key: 'a', name: MARKUP, icon: null },
        { seq: 2, key: 'b', name: 'Files', icon: null },
      ],
    });
    const view = await open(guide);
    expect(document.title).toBe(MARKUP);
    expect(text(view, '.qv-cover-title')).toBe(MARKUP);
    expect($$(view, '.qv-chip').map((c) => [c.textContent, c.getAttribute('title')])).toEqual([
      [MARKUP, `Recorded in ${MARKUP}`],
      ['Files', 'Recorded in Files'],
    ]);
    await key('ArrowRight');
    expect(text(view, '.qv-bubble-title')).toBe(MARKUP);
    expect(text(view, '.qv-bubble-text')).toBe(MARKUP);
    expect(text(view, '.qv-note')).toBe(`Warning ${MARKUP}`);
    expect(text(view, '.qv-legend li')).toBe(`1${MARKUP}`);
    expect(text(view, '.qv-badge')).toBe(`Now in ${MARKUP}`);
    await key('ArrowRight');
    expect([text(view, '.qv-text-title'), text(view, '.qv-text-description'), text(view, '.qv-link')]).toEqual([MARKUP, MARKUP, MARKUP]);
    expect(view.container.querySelector('img[src=x]')).toBe(null);
  });

  it('badges the app only in a guide of two apps, saying where it moves', async () => {
    const steps = [viewStep(1), viewStep(2), viewStep(3)];
    const one = await open(presented(steps, { apps: [{ seq: 1, key: 'a', name: 'Files', icon: null }] }));
    await key('ArrowRight');
    expect($(one, '.qv-badge')).toBe(null);
    cleanup();
    const apps = [
      { seq: 1, key: 'a', name: 'Files', icon: null },
      { seq: 2, key: 'a', name: 'Files', icon: null },
      { seq: 3, key: 'b', name: 'Text Editor', icon: 'qxlib://localhost/icon' },
    ];
    const two = await open(presented(steps, { apps }));
    const badges = [];
    for (let i = 0; i < 3; i++) {
      await key('ArrowRight');
      badges.push(text(two, '.qv-badge'));
    }
    expect(badges).toEqual(['Now in Files', 'Files', 'Now in Text Editor']);
    fireEvent.error($(two, '.qv-badge img'));
    await settle();
    expect($(two, '.qv-badge svg.qv-app-icon')).not.toBe(null);
  });

  it('shows an Edit refusal as a problem line that can be dismissed', async () => {
    const view = await open(presented(), { open_guide: () => shell.refuse('recordingOnHand') });
    await press($(view, '.qv-edit'));
    expect(text(view, '.qv-problem p')).toBe('Save or discard the recording in Review first.');
    await press($(view, '.qv-problem button'));
    expect($(view, '.qv-problem')).toBe(null);
  });

  it('shows key caps for a key step and the space key in the page’s words', async () => {
    const view = await open(presented([viewStep(1, { action: 'key', title: 'Drücke ⌘Space' })]));
    await key('ArrowRight');
    expect($$(view, '.qv-caps kbd').map((k) => k.textContent)).toEqual(['⌘', 'Space']);
    expect($(view, '.step-picture-marker')).toBe(null);
    expect($(view, '.qv-bubble').className).not.toMatch(/qv-arrow/);
  });
});
