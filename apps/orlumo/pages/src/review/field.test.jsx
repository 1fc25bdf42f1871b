import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { Field } from './Field.jsx';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the field', () => {
  it('opens focused with its text selected', () => {
    const view = render(<Field value="Click Save" onCommit={() => {}} />);
    const input = view.container.querySelector('input');
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 10]);
  });

  it.each([
    ['Enter commits', (el) => fireEvent.keyDown(el, { key: 'Enter' }), true, ['commit', 'typed']],
    ['Enter while composing does not', (el) => fireEvent.keyDown(el, { key: 'Enter', isComposing: true }), true, []],
    ['Escape cancels', (el) => fireEvent.keyDown(el, { key: 'Escape' }), true, ['cancel']],
    ['leaving commits while the window has the focus', (el) => fireEvent.blur(el), true, ['commit', 'typed']],
    ['leaving with the window in the background does not', (el) => fireEvent.blur(el), false, []],
    ['only once', (el) => (fireEvent.keyDown(el, { key: 'Enter' }), fireEvent.blur(el)), true, ['commit', 'typed']],
  ])('%s', (_, act, focused, want) => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(focused);
    const heard = [];
    for (const multiline of [false, true]) {
      heard.length = 0;
      const view = render(
        <Field multiline={multiline} value="x" onCommit={(t) => heard.push('commit', t)} onCancel={() => heard.push('cancel')} />,
      );
      const el = view.container.querySelector(multiline ? 'textarea' : 'input');
      el.value = 'typed';
      act(el);
      expect(heard, multiline ? 'multi-line' : 'one line').toEqual(want);
      cleanup();
    }
  });

  it('takes at most its limit', () => {
    const view = render(<Field max={120} onCommit={() => {}} />);
    expect(view.container.querySelector('input').maxLength).toBe(120);
  });
});
