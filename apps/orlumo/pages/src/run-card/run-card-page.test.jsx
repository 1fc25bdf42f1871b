import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from '@testing-library/preact';
import { render } from 'preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { wordsIn } from '../shared/words.js';
import { mountRunCard } from './mount.jsx';
import { hoverTwin } from './sheets.js';
import { tipPlace } from './RunCardPage.jsx';
import { done, loading, problem, view } from './fixtures.js';

let shell;
let host;
let current;

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);
const $ = (css) => host.shadowRoot.querySelector(css);
const $$ = (css) => [...host.shadowRoot.querySelectorAll(css)];

// The page over a shell mock whose "run_card" answers `current`.
async function open(first) {
  current = first;
  shell = installShellMock();
  shell.handle('run_card', () => current);
  shell.handle('run_press', () => null);
  shell.handle('run_hit_areas', () => null);
  host = document.createElement('div');
  document.body.append(host);
  act(() => {
    mountRunCard({ host, words: wordsIn('en') });
  });
  await settle();
}

// The run changed: "run://card", then the page's "run_card".
async function change(next) {
  current = next;
  act(() => shell.emit('run://card', null));
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
});

afterEach(() => {
  if (host?.shadowRoot) render(null, host.shadowRoot);
  host?.remove();
  vi.useRealTimers();
});

const page = { width: 1000, height: 800 };
const cardAt = (x, y) => ({ x, y, width: 320, height: 140 });
const dockAt = { x: 270, y: 738, width: 460, height: 46 };

describe('the hit areas', () => {
  it('are reported once per change, the card and the dock', async () => {
    await open(view());
    const report = { areas: [cardAt(290, 148), dockAt], dock: dockAt, screenshot: false };
    expect(sent('run_hit_areas')).toEqual([report]);
    await change(view({ paused: true }));
    await change(view({ paused: true }));
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(sent('run_hit_areas')).toEqual([report]);
  });

  it('are reported again after a "loading" view, whatever they hold', async () => {
    await open(loading());
    const dockOnly = { areas: [dockAt], dock: dockAt, screenshot: false };
    await change(loading());
    expect(sent('run_hit_areas')).toEqual([dockOnly, dockOnly]);
    expect($('.card').hasAttribute('data-open')).toBe(false);
    expect($('.dock-status').textContent).toBe('Getting the steps…');
  });

  it('are the whole page while the screenshot is enlarged', async () => {
    const shot = 'data:image/png;base64,iVBORw0KGgo=';
    await open(view({ phase: 'notFound', target: null, shot }));
    const card = cardAt(340, 297);
    expect(sent('run_hit_areas').at(-1)).toEqual({ areas: [card, dockAt], dock: dockAt, screenshot: false });
    act(() => $('.card-shot').click());
    expect(sent('run_hit_areas').at(-1)).toEqual({ areas: [{ x: 0, y: 0, ...page }], dock: null, screenshot: true });
    expect($('.lightbox-caption').textContent).toBe('The recorded screenshot: how this step looked when it was captured');
    act(() => window.__qxRunCloseShot());
    expect($('.lightbox')).toBeNull();
    expect(sent('run_hit_areas').at(-1)).toEqual({ areas: [card, dockAt], dock: dockAt, screenshot: false });
    act(() => $('.card-shot').click());
    act(() => $('.lightbox').click());
    expect($('.lightbox')).toBeNull();
    expect(sent('run_hit_areas')).toHaveLength(5);
  });

  it('hold only the dock while the card is minimized, which then carries the step', async () => {
    await open(view());
    act(() => $('.card-minimize').click());
    await settle();
    expect(sent('run_hit_areas').at(-1)).toEqual({ areas: [dockAt], dock: dockAt, screenshot: false });
    expect($('.dock-status').textContent).toBe('Step 2 · Click Save draft');
    expect($('.dock-count')).toBeNull();
    expect($('.dock-progress .progress-bar').style.width).toBe('40%');
    act(() => $('.dock-show').click());
    await settle();
    expect($('.dock-show')).toBeNull();
    expect(sent('run_hit_areas').at(-1).areas).toHaveLength(2);
  });

  it('keep no card that has no place, and the dock carries the step', async () => {
    await open(view({ target: { x: 0, y: 0, width: 1000, height: 800 }, paused: true }));
    expect(sent('run_hit_areas').at(-1)).toEqual({ areas: [dockAt], dock: dockAt, screenshot: false });
    expect([...$$('.dock-line')].map((l) => l.textContent)).toEqual(['Paused', 'Step 2 · Click Save draft']);
    expect($('.dock-show')).toBeNull();
  });
});

describe('the views', () => {
  it('shows only the answer to the latest request', async () => {
    await open(null);
    const answers = [];
    shell.handle('run_card', () => new Promise((resolve) => answers.push(resolve)));
    act(() => shell.emit('run://card', null));
    act(() => shell.emit('run://card', null));
    answers[1](view({ title: 'The later one' }));
    await settle();
    answers[0](view({ title: 'The earlier one' }));
    await settle();
    expect($('.card-title').textContent).toBe('The later one');
  });

  it('sends "close" once, 2,600 ms after the completion card showed', async () => {
    await open(view());
    await change(done());
    expect($('.card .completion')).not.toBeNull();
    expect($('.dock').hasAttribute('data-shown')).toBe(false);
    expect($('.halo').hasAttribute('data-shown')).toBe(false);
    expect(sent('run_hit_areas').at(-1)).toEqual({ areas: [{ x: 340, y: 352, width: 320, height: 120 }], dock: null, screenshot: false });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await change(done());
    await act(() => vi.advanceTimersByTimeAsync(1599));
    expect(sent('run_press')).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(sent('run_press')).toEqual([{ press: 'close' }]);
    await act(() => vi.advanceTimersByTimeAsync(10000));
    expect(sent('run_press')).toEqual([{ press: 'close' }]);
  });

  it('sets guide text as text, never as markup', async () => {
    const markup = '<img src=x onerror="globalThis.__ran = true">';
    await open(view({ title: markup, description: `${markup} in Orders`, app: `Orders${markup}`, phase: 'closed' }));
    expect($('.card-title').textContent).toBe(markup);
    expect($('.card-description').textContent).toBe(`${markup} in Orders`);
    expect($('.card-note').textContent).toBe(`Orders${markup} is not open.`);
    expect($$('.card img')).toHaveLength(0);
    expect(globalThis.__ran).toBeUndefined();
  });

  it('puts the app icon before its first standalone name', async () => {
    const icon = 'qxrun://localhost/ffffffffffffffffffffffffffffffff';
    await open(view({ app: 'Mail', description: 'Mailbox rules live in Mail.', appIcon: icon, phase: 'closed' }));
    const nodes = [...$('.card-description').childNodes];
    expect(nodes.map((n) => n.nodeName)).toEqual(['#text', 'IMG', '#text']);
    expect(nodes[0].textContent).toBe('Mailbox rules live in ');
    expect(nodes[1].getAttribute('src')).toBe(icon);
    expect([...$('.card-note-text').childNodes].map((n) => n.nodeName)).toEqual(['IMG', '#text']);
  });

  it('offers the problem card alone, whose button sends "close"', async () => {
    await open(problem({ problem: 'recordedElsewhere' }));
    expect($('.card-eyebrow').textContent).toBe('Send an order');
    expect($('.card-title').textContent).toBe('This guide was recorded on another system, so it does not run on this Mac.');
    expect($('.dock').hasAttribute('data-shown')).toBe(false);
    act(() => $('.card-action').click());
    expect(sent('run_press')).toEqual([{ press: 'close' }]);
  });

  it('sends the dock\'s presses by the view', async () => {
    await open(view({ back: false }));
    expect($('.dock-back').disabled).toBe(true);
    act(() => $('.dock-next').click());
    act(() => $('.dock-pause').click());
    act(() => $('.dock-stop').click());
    await change(view({ paused: true, phase: 'notFound' }));
    expect($('.dock-next').textContent).toBe('Skip');
    act(() => $('.dock-pause').click());
    act(() => $('.card-action').click());
    expect(sent('run_press').map((b) => b.press)).toEqual(['next', 'pause', 'stop', 'resume', 'pick']);
  });

  it('lights the held keys and marks the chord done', async () => {
    await open(view({ phase: 'told', keys: ['⌘', 'S'], keysHeld: ['⌘'], target: null }));
    expect($$('.key').map((k) => [k.textContent, k.hasAttribute('data-lit')])).toEqual([['⌘', true], ['S', false]]);
    const body = $('.card-body');
    await change(view({ phase: 'told', keys: ['⌘', 'S'], keysHeld: ['⌘', 'S'], keysDone: true, target: null }));
    expect($('.card-body')).toBe(body);
    expect($('.card-keys').hasAttribute('data-done')).toBe(true);
    await change(view({ phase: 'told', step: 3, keys: ['⌘', 'S'], target: null }));
    expect($('.card-body')).not.toBe(body);
  });

  it('marks look-alikes while looking and not found only', async () => {
    const lookAlikes = [{ x: 10, y: 20, width: 30, height: 40 }, { x: 100, y: 20, width: 30, height: 40 }];
    await open(view({ phase: 'looking', target: null, lookAlikes }));
    expect($$('.look-alike').map((m) => [m.style.left, m.style.width])).toEqual([['6px', '38px'], ['96px', '38px']]);
    await change(view({ phase: 'showing', lookAlikes }));
    expect($$('.look-alike')).toHaveLength(0);
  });

  it('puts everything away without a view', async () => {
    await open(view());
    await change(null);
    expect($('.card').hasAttribute('data-open')).toBe(false);
    expect($('.dock').hasAttribute('data-shown')).toBe(false);
    expect($('.halo').hasAttribute('data-shown')).toBe(false);
    expect(sent('run_hit_areas').at(-1)).toEqual({ areas: [], dock: null, screenshot: false });
  });
});

describe('the halo and the veil', () => {
  it('glide to the target, and the veil comes on once both arrived', async () => {
    await open(view());
    expect($('.halo').style.left).toBe('394px');
    expect($('.veil').hasAttribute('data-on')).toBe(true);
    await change(view({ target: { x: 420, y: 100, width: 100, height: 30 } }));
    expect($('.veil').hasAttribute('data-on')).toBe(false);
    expect(parseFloat($('.halo').style.left)).toBeLessThan(414);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect($('.halo').style.left).toBe('414px');
    expect($('.veil').hasAttribute('data-on')).toBe(true);
    // Far away: at once.
    await change(view({ target: { x: 900, y: 700, width: 50, height: 30 } }));
    expect($('.halo').style.left).toBe('894px');
  });
});

describe('the page\'s sheets', () => {
  it('repeat every hover rule for the synthetic hover mark', () => {
    const css = '.a:hover{color:red}\n.b{color:blue}\n/* .c:hover{} */\n@media (min-width: 1px){.d:hover:not(:disabled),.e{color:green}}';
    expect(hoverTwin(css, 'qx-hover')).toBe(
      '.a[qx-hover]{color:red}\n@media (min-width: 1px){.d[qx-hover]:not(:disabled),.e{color:green}}',
    );
  });

  it.each([
    ['above its button', { x: 500, y: 400, width: 20, height: 20 }, { x: 410, y: 332 }],
    ['below it near the top', { x: 500, y: 30, width: 20, height: 20 }, { x: 410, y: 58 }],
    ['inside the page at the right', { x: 990, y: 400, width: 20, height: 20 }, { x: 792, y: 332 }],
  ])('place a tooltip %s', (_why, anchor, at) => {
    expect(tipPlace(anchor, { width: 200, height: 60 }, page)).toEqual(at);
  });
});
