import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../../shared/words.js';
import { ReviewPage } from '../ReviewPage.jsx';
import { snapshot, step } from '../fixtures.js';

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
const settled = async (n = 4) => {
  for (let i = 0; i < n; i++) await settle();
};

// The picture is shown 800 × 500 CSS pixels: one percent is 8 px across and 5 px down.
const realRect = HTMLElement.prototype.getBoundingClientRect;
beforeEach(() => {
  HTMLElement.prototype.getBoundingClientRect = function rect() {
    if (this.classList?.contains('picture-frame')) return { left: 0, top: 0, x: 0, y: 0, width: 800, height: 500, right: 800, bottom: 500 };
    return realRect.call(this);
  };
});
afterEach(() => {
  HTMLElement.prototype.getBoundingClientRect = realRect;
  cleanup();
});

let shell;
let steps;

async function open({ list = [step(0), step(1)], saveState = {}, handlers = {} } = {}) {
  shell = installShellMock();
  steps = list;
  shell.handle('session_state', () => snapshot('stopped', steps.length));
  shell.handle('session_steps', () => steps);
  shell.handle('fit_review', () => null);
  shell.handle('save_state', () => ({ title: 'Guide', zoomEnabled: true, steps: steps.length, editing: false, ...saveState }));
  shell.handle('libraries_view', () => [{ library: 'local', on: true, away: false, collections: [] }]);
  shell.handle('set_step_annotations', ({ index, annotations }) => (steps = steps.map((s, i) => (i === index ? { ...s, annotations } : s))));
  for (const [name, fn] of Object.entries(handlers)) shell.handle(name, fn);
  const view = render(
    <WordsContext.Provider value={wordsIn('en')}>
      <ReviewPage />
    </WordsContext.Provider>,
  );
  await settled();
  return view;
}

const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);
const frame = (view) => view.container.querySelector('.picture-frame');
const tool = (view, name) => view.getByRole('button', { name });
// A press at (x, y) percent, moved to (tx, ty) and let go.
async function drag(view, [x, y], [tx, ty] = [x, y], target = frame(view)) {
  fireEvent.pointerDown(target, { button: 0, clientX: x * 8, clientY: y * 5 });
  fireEvent.pointerMove(document, { clientX: tx * 8, clientY: ty * 5 });
  fireEvent.pointerUp(document, { clientX: tx * 8, clientY: ty * 5 });
  await settled();
}
const box = { x: 10, y: 10, width: 20, height: 20 };
const boxed = (seq, boxes = [box]) => step(seq, { frame: { ...step(seq).frame, boxes } });

describe('the picture tools', () => {
  it('let one tool be on at a time, and pressing it again turns it off', async () => {
    const view = await open();
    fireEvent.click(tool(view, 'Box'));
    fireEvent.click(tool(view, 'Redact'));
    await settle();
    expect([...view.getByRole('group', { name: 'Picture tools' }).querySelectorAll('[aria-pressed=true]')].map((b) => b.textContent)).toEqual(['Redact']);
    fireEvent.click(tool(view, 'Redact'));
    await settle();
    expect(view.container.querySelector('[aria-pressed=true]')).toBe(null);
  });

  it('disable Zoom while the zoom effect is off, and say why', async () => {
    const view = await open({ saveState: { zoomEnabled: false } });
    expect(tool(view, 'Zoom').disabled).toBe(true);
    expect(view.getByRole('button', { name: 'About Zoom' }).title).toBe('Turn on "Zoom effect" under the guide title to use it.');
  });

  it('turn the zoom tool off when the zoom effect goes off', async () => {
    const view = await open({ handlers: { set_guide_zoom: ({ enabled }) => ({ title: 'Guide', zoomEnabled: enabled, steps: 2, editing: false }) } });
    fireEvent.click(tool(view, 'Zoom'));
    await settle();
    expect(tool(view, 'Zoom').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(view.getByRole('switch'));
    await settled();
    expect(tool(view, 'Zoom').getAttribute('aria-pressed')).toBe('false');
  });

  it.each([
    ['two steps', [boxed(0), step(1)], ['Same place on every step', 'This text on every step']],
    ['one step', [boxed(0)], ['This text on every step']],
  ])('offer the blur menu under a selected box of %s', async (_, list, items) => {
    const view = await open({ list });
    fireEvent.click(view.getByRole('button', { name: 'Covered area 1' }));
    await settle();
    const menu = view.getByRole('menu', { name: 'Blur on every step' });
    const entries = [...menu.querySelectorAll('[role=menuitem]')];
    expect(entries.map((m) => m.textContent)).toEqual(items);
    entries[0].focus();
    fireEvent.keyDown(entries[0], { key: 'ArrowUp' });
    expect(document.activeElement).toBe(entries.at(-1));
    fireEvent.keyDown(document.activeElement, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(entries[0]);
  });

  it('cover the same place on every other step, counting the run', async () => {
    const held = [];
    const view = await open({ list: [boxed(0), step(1), step(2)], handlers: { cover_step: () => new Promise((r) => held.push(r)) } });
    fireEvent.click(view.getByRole('button', { name: 'Covered area 1' }));
    await settle();
    fireEvent.click(view.getByRole('menuitem', { name: 'Same place on every step' }));
    await settled();
    expect(sent('cover_step')).toEqual([{ url: step(1).frame.url, area: box }]);
    expect(view.getByRole('status').textContent).toBe('Blurring 1 of 2');
    held.shift()(steps);
    await settled();
    expect(view.getByRole('status').textContent).toBe('Blurring 2 of 2');
    held.shift()(steps);
    await settled();
    expect(view.container.querySelector('.picture-status')).toBe(null);
  });

  it('search a box’s text on every step, saying so while it runs and when nothing is found', async () => {
    let found;
    const view = await open({ list: [boxed(0), step(1)], handlers: { find_text_everywhere: () => new Promise((r) => (found = r)) } });
    fireEvent.click(view.getByRole('button', { name: 'Covered area 1' }));
    await settle();
    fireEvent.click(view.getByRole('menuitem', { name: 'This text on every step' }));
    await settled();
    expect(sent('find_text_everywhere')).toEqual([{ url: step(0).frame.url, at: 0 }]);
    expect(view.container.querySelector('.picture-status').textContent).toBe('Finding this text…');
    expect(view.container.querySelector('.save-button').textContent).toBe('Redacting…');
    found([]);
    await settled();
    expect(view.getByRole('alert').textContent).toContain('That text is nowhere else to cover.');
  });

  it('remove a selected box with Delete, and let Escape clear the selection, then the tool', async () => {
    const view = await open({ list: [boxed(0), step(1)], handlers: { uncover_step: () => steps } });
    const covered = view.getByRole('button', { name: 'Covered area 1' });
    fireEvent.click(tool(view, 'Redact'));
    fireEvent.click(covered);
    await settle();
    const stage = view.container.querySelector('.review-picture');
    fireEvent.keyDown(covered, { key: 'Escape' });
    await settle();
    expect(view.queryByRole('menu')).toBe(null);
    expect(tool(view, 'Redact').getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(stage, { key: 'Escape' });
    await settle();
    expect(tool(view, 'Redact').getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(covered);
    await settle();
    fireEvent.keyDown(covered, { key: 'Delete' });
    await settled();
    expect(sent('uncover_step')).toEqual([{ url: step(0).frame.url, at: 0 }]);
  });

  it('draw no click marker or target outline for a key step', async () => {
    const marked = { targetRect: { x: 1, y: 1, width: 5, height: 5 }, clickX: 3, clickY: 3 };
    const view = await open({ list: [step(0, { ...marked, action: 'key' }), step(1, { ...marked, action: 'click' })] });
    const picture = () => view.container.querySelector('.review-picture');
    expect(picture().querySelector('.step-picture-outline, .step-picture-marker')).toBe(null);
    fireEvent.click(view.container.querySelector('[data-row="step-1"]'));
    await settle();
    expect(picture().querySelector('.step-picture-outline')).not.toBe(null);
  });

  it('draws each annotation once, in the editor over the picture', async () => {
    const annotations = [
      { id: 'c', type: 'callout', number: 1, x: 20, y: 20, label: '' },
      { id: 'r', type: 'rectangle', x: 40, y: 40, width: 20, height: 10, label: '' },
    ];
    const view = await open({ list: [step(0, { annotations })] });
    const picture = view.container.querySelector('.review-picture');
    expect(picture.querySelectorAll('.step-picture-callout, .step-picture-rectangle, .step-picture-arrow')).toHaveLength(0);
    expect(picture.querySelectorAll('.picture-marks circle:not(.picture-hit)')).toHaveLength(1);
    expect(picture.querySelectorAll('.picture-marks rect:not(.picture-hit)')).toHaveLength(1);
  });
});

describe('the annotation editor on the page', () => {
  it('adds a numbered marker, sends its label once, and nothing when it did not change', async () => {
    const view = await open();
    fireEvent.click(tool(view, 'Number'));
    await drag(view, [30, 40]);
    expect(tool(view, 'Number').getAttribute('aria-pressed')).toBe('false');
    const [added] = sent('set_step_annotations');
    expect(added.index).toBe(0);
    expect(added.annotations).toMatchObject([{ type: 'callout', number: 1, x: 30, y: 40, label: '' }]);
    const label = view.getByRole('textbox', { name: 'Marker 1' });
    expect(document.activeElement).toBe(label);
    expect(label.placeholder).toBe('What to do here');
    label.value = '  Type the  amount ';
    fireEvent.keyDown(label, { key: 'Enter' });
    await settled();
    expect(sent('set_step_annotations').at(-1).annotations[0].label).toBe('Type the amount');
    fireEvent.focusOut(view.getByRole('textbox', { name: 'Marker 1' }));
    await settled();
    expect(sent('set_step_annotations')).toHaveLength(2);
  });

  it('puts the label panel left of a marker past 60 percent', async () => {
    const callout = { id: 'c', type: 'callout', number: 1, x: 70, y: 50, label: '' };
    const view = await open({ list: [step(0, { annotations: [callout] })] });
    const hit = view.getByRole('button', { name: 'Marker 1' });
    fireEvent.keyDown(hit, { key: 'Enter' });
    await settle();
    expect(view.container.querySelector('.picture-panel').classList.contains('picture-panel-left')).toBe(true);
  });

  it('renumbers the markers when one is removed', async () => {
    const callouts = ['a', 'b', 'c'].map((id, i) => ({ id, type: 'callout', number: i + 1, x: 10 + i * 20, y: 50, label: id }));
    const view = await open({ list: [step(0, { annotations: callouts })] });
    const hit = view.getByRole('button', { name: 'Marker 1' });
    fireEvent.keyDown(hit, { key: ' ' });
    await settle();
    // A marker chosen, not drawn, keeps the focus off its label, so Delete reaches the marker.
    expect(view.getByRole('textbox', { name: 'Marker 1' })).not.toBe(document.activeElement);
    fireEvent.keyDown(hit, { key: 'Delete' });
    await settled();
    expect(sent('set_step_annotations').at(-1).annotations.map((a) => [a.id, a.number])).toEqual([
      ['b', 1],
      ['c', 2],
    ]);
  });

  it('takes back a list the core refused', async () => {
    const view = await open({ handlers: { set_step_annotations: () => shell.refuse('tooMany') } });
    fireEvent.click(tool(view, 'Box'));
    await drag(view, [10, 10], [40, 40]);
    expect(view.getByRole('alert').textContent).toContain('This step has as many as it can take.');
    expect(view.container.querySelectorAll('.picture-marks rect')).toHaveLength(0);
  });
});

describe('the polish on the page', () => {
  const hostile = '<img src=x onerror="globalThis.hit=1">';

  it('shows the suggestions as text, with their differences, and accepts them all', async () => {
    const view = await open({
      list: [step(0), step(1, { description: 'Old words here' })],
      handlers: {
        polish_draft: () => [
          { seq: 0, title: `Click ${hostile}`, description: '' },
          { seq: 1, title: 'Click Button 1', description: 'New words here' },
        ],
        rename_step: ({ index, name }) => (steps = steps.map((s, i) => (i === index ? { ...s, nameOverride: name } : s))),
        describe_step: ({ index, text }) => (steps = steps.map((s, i) => (i === index ? { ...s, descriptionOverride: text } : s))),
      },
    });
    fireEvent.click(view.getByRole('button', { name: 'Polish with AI' }));
    await settled();
    const review = view.container.querySelector('.polish-review');
    expect(review.querySelector('h1').textContent).toBe('Review suggestions');
    expect(review.querySelector('.polish-count').textContent).toBe('AI suggests changes to 2 steps.');
    expect(view.container.querySelector('img[src=x]')).toBe(null);
    expect(review.querySelector('.polish-new ins').textContent).toBe(hostile);
    expect([...review.querySelectorAll('.polish-item')[1].querySelectorAll('del, ins')].map((e) => `${e.tagName} ${e.textContent}`)).toEqual(['DEL Old', 'INS New']);
    expect(view.container.querySelectorAll('.review-badge')).toHaveLength(2);
    fireEvent.click(view.getByRole('button', { name: 'Accept all' }));
    await settled();
    expect(sent('rename_step')).toEqual([{ index: 0, name: `Click ${hostile}` }]);
    expect(sent('describe_step')).toEqual([{ index: 1, text: 'New words here' }]);
    expect(view.container.querySelector('.polish-review')).toBe(null);
    expect(view.container.querySelectorAll('.review-badge')).toHaveLength(0);
  });

  it('offers the review from a bar once the list is closed, and a panel in the step', async () => {
    const view = await open({ handlers: { polish_draft: () => [{ seq: 1, title: 'Open the order', description: '' }] } });
    fireEvent.click(view.getByRole('button', { name: 'Polish with AI' }));
    await settled();
    fireEvent.click(view.getByRole('button', { name: 'Back to steps' }));
    await settle();
    expect(view.container.querySelector('.polish-bar').textContent).toBe('AI suggests changes to 1 step.Review suggestions');
    fireEvent.click(view.container.querySelector('[data-row="step-1"]'));
    await settle();
    const panel = view.getByRole('group', { name: 'Suggested' });
    expect(panel.textContent).toContain('Open the order');
    fireEvent.click(view.getByRole('button', { name: 'Keep mine' }));
    await settle();
    expect(view.queryByRole('group', { name: 'Suggested' })).toBe(null);
    expect(view.container.querySelector('.polish-bar')).toBe(null);
  });

  it('is cancelled when a recording starts, and its late answer dropped', async () => {
    let answer;
    const view = await open({ handlers: { polish_draft: () => new Promise((r) => (answer = r)) } });
    fireEvent.click(view.getByRole('button', { name: 'Polish with AI' }));
    await settled();
    expect(view.getByRole('button', { name: 'Polishing…' }).disabled).toBe(true);
    shell.emit('session://state', snapshot('recording', 2));
    await settled();
    shell.emit('session://state', snapshot('stopped', 2));
    await settled();
    answer([{ seq: 1, title: 'Late', description: '' }]);
    await settled();
    expect(view.container.querySelector('.polish-review, .polish-bar, .review-badge')).toBe(null);
    expect(view.getByRole('button', { name: 'Polish with AI' }).disabled).toBe(false);
  });

  it('says when AI suggests no changes', async () => {
    const view = await open({ handlers: { polish_draft: () => [] } });
    fireEvent.click(view.getByRole('button', { name: 'Polish with AI' }));
    await settled();
    expect(view.container.textContent).toContain('AI suggests no changes.');
  });
});
