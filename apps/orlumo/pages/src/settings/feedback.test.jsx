// Help's feedback rows and the feedback form on the shell mock.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render as preactRender } from 'preact';
import { act, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { FrameContext } from './frame.jsx';
import { FeedbackRows } from './feedback.jsx';
import { sizeText } from './feedback-model.js';
import { HELP_READY, answerEverything, resetPageState } from './testing.js';

const words = wordsIn('en');
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const SUPPORT = HELP_READY.supportEmail;

let shell;
const shown = [];
const callsOf = (name) => shell.calls.filter((c) => c.name === name);

// The rows inside a frame that shows `current` and has taken Help `taken` times.
function framed(current, taken, prepare) {
  return (
    <WordsContext.Provider value={words}>
      <FrameContext.Provider value={{ current, taken: { help: taken }, page: null, openPage() {}, closePage() {} }}>
        <FeedbackRows prepare={prepare} />
      </FrameContext.Provider>
    </WordsContext.Provider>
  );
}
async function show({ current = 'help', taken = 0, prepare } = {}) {
  const result = render(framed(current, taken, prepare));
  shown.push(result.container);
  await settle();
  return result;
}
async function openForm(r) {
  fireEvent.click(r.getByRole('button', { name: 'Send feedback…' }));
  await settle();
  return r.getByRole('dialog');
}
const typeMessage = (r, text) => fireEvent.input(r.getByRole('textbox', { name: 'Your message' }), { target: { value: text } });

beforeEach(() => {
  shell = installShellMock();
  resetPageState();
  answerEverything(shell);
  shell.handle('send_feedback', () => null);
  shell.handle('email_support', () => true);
});
afterEach(async () => {
  for (const c of shown.splice(0)) await act(() => preactRender(null, c));
  vi.restoreAllMocks();
});

describe('the Help rows', () => {
  it('read the Help data when the section shows, and open the form only for a ready sender', async () => {
    const r = await show({ current: 'general' });
    expect(callsOf('help_view')).toHaveLength(0);
    expect(r.getByRole('button', { name: 'Send feedback…' }).disabled).toBe(true);
    r.rerender(framed('help', 0));
    await settle();
    expect(callsOf('help_view')).toHaveLength(1);
    expect(r.getByRole('button', { name: 'Send feedback…' }).disabled).toBe(false);
    expect(r.getByText(HELP_READY.details)).toBeTruthy();
  });

  it('tells a sender that is not connected, and keeps its button off', async () => {
    shell.handle('help_view', () => ({ ...HELP_READY, sender: { availability: 'notConnected', replyTo: null, asksReplyTo: false } }));
    const r = await show();
    expect(r.getByText('Connect a workspace to send feedback from here.')).toBeTruthy();
    expect(r.getByRole('button', { name: 'Send feedback…' }).disabled).toBe(true);
  });

  it('asks native code for the support mail instead of following the link, and copies the address', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const r = await show();
    const link = r.getByRole('link', { name: SUPPORT });
    expect(link.getAttribute('href')).toBe(`mailto:${SUPPORT}`);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    await settle();
    expect(click.defaultPrevented).toBe(true);
    expect(callsOf('email_support').map((c) => c.body)).toEqual([{ message: null }]);
    fireEvent.click(r.getByRole('button', { name: `Copy ${SUPPORT}` }));
    await settle();
    expect(writeText).toHaveBeenCalledWith(SUPPORT);
  });

  it('opens the form the tray asked for once the sender is ready, and only once', async () => {
    let answer;
    shell.handle('help_view', () => new Promise((resolve) => (answer = resolve)));
    shell.handle('take_feedback_ask', () => true);
    const r = await show();
    expect(r.queryByRole('dialog')).toBe(null);
    await act(() => answer(HELP_READY));
    await settle();
    expect(r.getByRole('dialog')).toBeTruthy();
    fireEvent.click(r.getByRole('button', { name: 'Cancel' }));
    await settle();
    shell.handle('take_feedback_ask', () => false);
    r.rerender(framed('help', 1));
    await settle();
    expect(callsOf('take_feedback_ask')).toHaveLength(2);
    expect(r.queryByRole('dialog')).toBe(null);
    shell.handle('take_feedback_ask', () => true);
    r.rerender(framed('help', 2));
    await settle();
    expect(r.getByRole('dialog')).toBeTruthy();
  });
});

describe('the feedback form', () => {
  it('starts afresh each time, with the focus in the message box', async () => {
    const r = await show();
    await openForm(r);
    expect(document.activeElement).toBe(r.getByRole('textbox', { name: 'Your message' }));
    fireEvent.click(r.getByRole('radio', { name: 'Bug' }));
    typeMessage(r, 'Half written');
    fireEvent.change(r.getByRole('combobox', { name: 'Feature' }), { target: { value: 'library' } });
    fireEvent.click(r.getByRole('button', { name: 'Cancel' }));
    await settle();
    await openForm(r);
    expect(r.getByRole('radio', { name: 'Idea' }).getAttribute('aria-checked')).toBe('true');
    expect(r.getByRole('textbox', { name: 'Your message' }).value).toBe('');
    expect(r.getByRole('combobox', { name: 'Feature' }).value).toBe('general');
  });

  it('moves the kind with the arrow keys, wrapping, and the placeholder follows', async () => {
    const r = await show();
    await openForm(r);
    const group = r.getByRole('radiogroup', { name: 'Type' });
    const checked = () => r.getAllByRole('radio').find((b) => b.getAttribute('aria-checked') === 'true').textContent;
    const placeholder = () => r.getByRole('textbox', { name: 'Your message' }).getAttribute('placeholder');
    expect(placeholder()).toBe('What would make Travoline Orlumo better for you?');
    for (const [key, kind, text] of [
      ['ArrowRight', 'Bug', 'What happened, and what did you expect?'],
      ['ArrowDown', 'Praise', 'What is working well for you?'],
      ['ArrowRight', 'Other', 'What would you like to tell us?'],
      ['ArrowRight', 'Idea', 'What would make Travoline Orlumo better for you?'],
      ['ArrowLeft', 'Other', 'What would you like to tell us?'],
      ['ArrowUp', 'Praise', 'What is working well for you?'],
    ]) {
      fireEvent.keyDown(group, { key });
      await settle();
      expect(checked(), key).toBe(kind);
      expect(document.activeElement.textContent).toBe(kind);
      expect(placeholder()).toBe(text);
    }
  });

  it('lists the edition’s areas and asks for a reply address only when the sender does', async () => {
    shell.handle('help_view', () => ({ ...HELP_READY, app: 'sorvane', sender: { availability: 'ready', replyTo: null, asksReplyTo: false } }));
    const r = await show();
    await openForm(r);
    const areas = [...r.getByRole('combobox', { name: 'Feature' }).options].map((o) => o.textContent);
    expect(areas).toEqual(['General', 'Recording', 'Review and editing', 'Upload', 'Guided runs', 'Settings']);
    expect(r.queryByRole('textbox', { name: 'Reply to' })).toBe(null);
    expect(r.getByText("We'll reply to the email address of your Travoline account.")).toBeTruthy();
  });

  it('sends the trimmed draft by button or Ctrl/Cmd-Return, then shows the sent line', async () => {
    let answer;
    shell.handle('send_feedback', () => new Promise((resolve) => (answer = resolve)));
    const r = await show();
    await openForm(r);
    const send = () => r.getByRole('button', { name: /^(Send feedback|Sending…)$/ });
    expect(send().disabled).toBe(true);
    typeMessage(r, '   ');
    expect(send().disabled).toBe(true);
    typeMessage(r, '  It froze.\n');
    fireEvent.input(r.getByRole('textbox', { name: 'Reply to' }), { target: { value: ' ann@example.com ' } });
    fireEvent.keyDown(r.getByRole('textbox', { name: 'Your message' }), { key: 'Enter', ctrlKey: true });
    await settle();
    expect(callsOf('send_feedback').map((c) => c.body)).toEqual([
      { draft: { kind: 'idea', area: 'general', message: 'It froze.', attachment: null, replyTo: 'ann@example.com' } },
    ]);
    expect(send().textContent).toBe('Sending…');
    expect(send().disabled).toBe(true);
    expect(r.getByRole('button', { name: 'Cancel' }).disabled).toBe(true);
    await act(() => answer(null));
    await settle();
    expect(r.queryByRole('dialog')).toBe(null);
    expect(r.getByRole('status').textContent).toBe('✓ Thanks. Your feedback was sent.');

    await openForm(r);
    expect(r.queryByRole('status')).toBe(null);
    typeMessage(r, 'Again');
    fireEvent.keyDown(r.getByRole('textbox', { name: 'Your message' }), { key: 'Enter', metaKey: true });
    await settle();
    expect(callsOf('send_feedback')).toHaveLength(2);
  });

  it('words a refusal, an unknown code as not sent, and its {email} asks for the mail with the message', async () => {
    const r = await show();
    await openForm(r);
    typeMessage(r, '  Broken  ');
    for (const [code, text] of [
      ['invalid', 'Choose a type and write a message.'],
      ['replyTo', 'Enter a valid email address.'],
      ['tooMany', `You've sent a lot of feedback this hour. Try again later, or email ${SUPPORT}.`],
      ['somethingNew', `Your feedback could not be sent. Check your internet connection and try again, or email ${SUPPORT}.`],
      ['unavailable', `Feedback can't be sent from here. Email ${SUPPORT} instead.`],
    ]) {
      shell.handle('send_feedback', () => shell.refuse(code));
      fireEvent.click(r.getByRole('button', { name: 'Send feedback' }));
      await settle();
      expect(r.getByRole('alert').textContent, code).toBe(text);
      expect(r.getByRole('button', { name: 'Send feedback' }).disabled, 'sending again is possible').toBe(false);
    }
    fireEvent.click(r.getByRole('alert').querySelector('a'));
    await settle();
    expect(callsOf('email_support').map((c) => c.body)).toEqual([{ message: 'Broken' }]);
    expect(r.getByRole('textbox', { name: 'Your message' }).value).toBe('  Broken  ');
  });

  it('attaches a chosen or pasted picture, shows its size and removes it', async () => {
    const prepare = vi.fn(async (f) => ({ name: f.name, type: f.type, data: 'AAAA', size: f.size }));
    const r = await show({ prepare });
    await openForm(r);
    const png = new File([new Uint8Array(2048)], 'shot.png', { type: 'image/png' });
    const box = r.getByRole('textbox', { name: 'Your message' });
    const paste = new Event('paste', { bubbles: true, cancelable: true });
    paste.clipboardData = { files: [new File(['x'], 'a.txt', { type: 'text/plain' }), png] };
    box.dispatchEvent(paste);
    await settle();
    expect(paste.defaultPrevented).toBe(true);
    expect(prepare).toHaveBeenCalledWith(png);
    expect(r.getByText('shot.png')).toBeTruthy();
    expect(r.getByText('2 KB')).toBeTruthy();
    fireEvent.click(r.getByRole('button', { name: 'Remove shot.png' }));
    await settle();
    expect(r.queryByText('shot.png')).toBe(null);

    const text = new Event('paste', { bubbles: true, cancelable: true });
    text.clipboardData = { files: [] };
    box.dispatchEvent(text);
    expect(text.defaultPrevented).toBe(false);

    prepare.mockImplementationOnce(async () => {
      throw 'attachmentType';
    });
    const input = r.container.querySelector('input[type="file"]');
    expect(input.getAttribute('accept')).toBe('image/png,image/jpeg,image/webp');
    fireEvent.change(input, { target: { files: [new File(['x'], 'a.gif', { type: 'image/gif' })] } });
    await settle();
    expect(r.getByRole('alert').textContent).toBe('Attach a PNG, JPEG or WebP image.');
  });

  it('writes sizes in kilobytes and megabytes', () => {
    const { t } = words;
    expect(sizeText(100, t)).toBe('1 KB');
    expect(sizeText(1536, t)).toBe('2 KB');
    expect(sizeText(1024 * 1024 - 1, t)).toBe('1024 KB');
    expect(sizeText(1024 * 1024, t)).toBe('1.0 MB');
    expect(sizeText(2.5 * 1024 * 1024, t)).toBe('2.5 MB');
    expect(sizeText(2.5 * 1024 * 1024, wordsIn('de').t, 'de')).toBe('2,5 MB');
  });
});
