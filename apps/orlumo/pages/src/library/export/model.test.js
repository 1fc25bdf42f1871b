import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { strToU8, zipSync } from 'fflate';
import { fixtureBytes } from '../../../browser/export-fixtures.js';
import { wordsIn } from '../../shared/words.js';
import { entryKind, orlumoExportGuide, plainTextOf, readExportSource, safeLinkUrl, sourceView } from './model.js';

const ID = '0123456789abcdef0123456789abcdef';
const OTHER = 'fedcba9876543210fedcba9876543210';
const media = (c) => `media/${c.repeat(64)}.webp`;
const json = (v) => strToU8(JSON.stringify(v));
const guideEntry = (id) => `guides/${id}/guide.json`;

function archive(entries) {
  return zipSync(Object.fromEntries(Object.entries(entries).map(([k, v]) => [k, typeof v === 'string' ? strToU8(v) : v])));
}

const picture = (file, extra = {}) => ({ file, mimeType: 'image/webp', width: 320, height: 200, annotations: [], ...extra });

function sourceOf(steps, { guide = {}, frames = [media('a')] } = {}) {
  return {
    doc: { schemaVersion: 3, guide: { id: ID, title: 'Guide', steps, ...guide } },
    frames: new Map(frames.map((f) => [f, new Uint8Array([1, 2, 3])])),
  };
}

let made;
beforeEach(() => {
  made = [];
  URL.createObjectURL = vi.fn(() => {
    made.push(`blob:orlumo/${made.length}`);
    return made.at(-1);
  });
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  delete URL.createObjectURL;
  delete URL.revokeObjectURL;
});

describe('readExportSource', () => {
  it('reads the small guide the native side exports', () => {
    const { doc, frames } = readExportSource(fixtureBytes('small'));
    expect(doc.guide.title).toBe('<b>"Q&A" (1/2)</b> \\ Résumé');
    expect(doc.guide.steps.map((s) => s.media !== null)).toEqual([true, true, false, false, true]);
    expect(frames.size).toBe(3);
    for (const s of doc.guide.steps.filter((s) => s.media)) expect(frames.has(s.media.file)).toBe(true);
  });

  it('takes the first guide the envelope lists, and frames from media names only', () => {
    const bytes = archive({
      mimetype: 'application/vnd.travoline.pqz+zip',
      'pqz.json': JSON.stringify({ guides: [OTHER, ID] }),
      [guideEntry(ID)]: JSON.stringify({ guide: { title: 'second' } }),
      [guideEntry(OTHER)]: JSON.stringify({ guide: { title: 'first' } }),
      [media('a')]: new Uint8Array([1]),
      [`covers/${ID}.webp`]: new Uint8Array([2]),
      'media/../x.webp': new Uint8Array([3]),
      [`media\\${'b'.repeat(64)}.webp`]: new Uint8Array([4]),
      [`media/${'C'.repeat(64)}.webp`]: new Uint8Array([5]),
      [`media/${'d'.repeat(63)}.webp`]: new Uint8Array([6]),
    });
    const { doc, frames } = readExportSource(bytes.buffer);
    expect(doc.guide.title).toBe('first');
    expect([...frames.keys()]).toEqual([media('a')]);
  });

  const refusals = [
    { meaning: 'a damaged zip', bytes: () => new Uint8Array([80, 75, 3, 4, 9, 9, 9]), error: /zip/i },
    { meaning: 'no pqz.json', bytes: () => archive({ [guideEntry(ID)]: '{}' }), error: 'The export has no pqz.json' },
    { meaning: 'an empty guides list', bytes: () => archive({ 'pqz.json': '{"guides":[]}' }), error: 'The export holds no guide' },
    { meaning: 'a missing guide entry', bytes: () => archive({ 'pqz.json': JSON.stringify({ guides: [ID] }) }), error: 'The export holds no guide' },
    { meaning: 'bad JSON in the envelope', bytes: () => archive({ 'pqz.json': '{"guides":' }), error: SyntaxError },
    { meaning: 'bad JSON in the guide', bytes: () => archive({ 'pqz.json': JSON.stringify({ guides: [ID] }), [guideEntry(ID)]: '{' }), error: SyntaxError },
  ];
  it.each(refusals)('refuses $meaning', ({ bytes, error }) => expect(() => readExportSource(bytes())).toThrow(error));

  const names = [
    ['mimetype', 'mimetype'],
    ['pqz.json', 'envelope'],
    [guideEntry(ID), 'guide'],
    [media('f'), 'media'],
    [`covers/${ID}.webp`, 'cover'],
    [`covers/${'a'.repeat(64)}.webp`, null],
    ['/mimetype', null],
    ['C:mimetype', null],
    ['guides/../x', null],
    ['médias', null],
    ['', null],
  ];
  it.each(names)('names %j as %s', (name, kind) => expect(entryKind(name)).toBe(kind));
});

describe('the source view', () => {
  it('previews the first step with media and counts every step with media', () => {
    const view = sourceView(
      sourceOf([{ title: 'text only', media: null }, { media: picture(media('a'), { width: 300, height: 150 }) }, { media: picture(media('z')) }]),
    );
    expect(view.preview).toEqual({ number: 2, title: '', url: 'blob:orlumo/0' });
    expect(view.shots).toBe(2);
    expect(view.aspect).toBe(2);
  });

  it('has no preview when the first frame is not in the archive, and 16/10 without a size', () => {
    const view = sourceView(sourceOf([{ title: 'A', media: picture(media('z'), { height: 0 }) }]));
    expect(view.preview).toBeNull();
    expect(view.aspect).toBe(16 / 10);
    expect(sourceView(sourceOf([{ media: null }])).aspect).toBe(16 / 10);
  });
});

describe('orlumoExportGuide', () => {
  const step = (metadata, extra = {}) => ({ position: 0, title: 'S', metadata, media: picture(media('a')), ...extra });

  const focals = [
    { meaning: 'the click point', metadata: { clickX: 10, clickY: 20, targetRect: { x: 0, y: 0, width: 10, height: 10 } }, focal: { xPct: 10, yPct: 20 } },
    { meaning: 'the target\'s centre without a click', metadata: { clickX: 10, targetRect: { x: 10, y: 20, width: 30, height: 40 } }, focal: { xPct: 25, yPct: 40 } },
    { meaning: 'the zoom region\'s centre', metadata: { targetRect: { x: 1, y: 2, width: 'w', height: 3 }, zoomRegion: { x: 50, y: 50, width: 20, height: 10 } }, focal: { xPct: 60, yPct: 55 } },
    { meaning: 'none', metadata: {}, focal: null },
  ];
  it.each(focals)('puts the focal point at $meaning, zooming only with one', ({ metadata, focal }) => {
    const { model } = orlumoExportGuide({ source: sourceOf([step(metadata)]), zoom: true });
    expect(model.steps[0].focal).toEqual(focal);
    expect(model.steps[0].zoom).toBe(focal !== null);
  });

  it('never zooms with the switch off, whatever the step stored', () => {
    const { model } = orlumoExportGuide({ source: sourceOf([step({ clickX: 1, clickY: 2, zoom: true })]), zoom: false });
    expect(model.steps[0].zoom).toBe(false);
    expect(model.appearance.zoomEnabled).toBe(false);
  });

  it('keeps zoom and focal point with marks off, but drops the marks', () => {
    const metadata = { clickX: 10, clickY: 20, targetRect: { x: 1, y: 2, width: 3, height: 4 }, zoomRegion: { x: 5, y: 5, width: 50, height: 50 } };
    const annotations = [{ type: 'callout', id: 'c', number: 1, x: 1, y: 1, label: '' }];
    const source = sourceOf([step(metadata, { media: picture(media('a'), { annotations }) })]);
    const on = orlumoExportGuide({ source, choices: { marks: true }, zoom: true }).model.steps[0];
    const off = orlumoExportGuide({ source, choices: { marks: false }, zoom: true }).model.steps[0];
    expect(on.annotations).toEqual(annotations);
    expect(on.clickPct).toEqual({ xPct: 10, yPct: 20 });
    expect(off).toEqual({ ...on, screenshotUrl: off.screenshotUrl, annotations: [], clickPct: null, targetRectPct: null });
  });

  it('numbers steps by place, keys them by position, and revokes every address it made', () => {
    const source = sourceOf(
      [
        step({ action: 'navigate', app: { kind: 'app', key: 'a', name: 'A' } }, { position: 7 }),
        step({ action: 'scroll', app: { kind: 'app', key: 'b', name: 'B' } }, { position: 3, media: picture(media('z')) }),
        step({ action: 'click', app: { kind: 'app', key: 'a', name: 'A' } }, { position: 9 }),
      ],
      { guide: { metadata: { pointerStyle: 'cursor', pointerSize: 'xl', pointerColor: '#fff', autoAdvanceMs: 'x' } } },
    );
    const { model, release } = orlumoExportGuide({ source, stepMs: 1500, words: wordsIn('en') });
    expect(model.steps.map((s) => s.index)).toEqual([1, 2, 3]);
    expect(model.steps.map((s) => s.isTransition)).toEqual([true, true, false]);
    expect(model.steps.map((s) => s.screenshotUrl)).toEqual(['blob:orlumo/0', null, 'blob:orlumo/1']);
    expect(model.steps.map((s) => s.appLine?.text ?? null)).toEqual(['In A', 'In B', 'In A']);
    expect(model.appsLine).toEqual({ text: 'Recorded in A and B.', apps: [{ name: 'A', icon: null }, { name: 'B', icon: null }] });
    expect(model.appearance).toEqual({
      pointerStyle: 'cursor',
      pointerSize: 'md',
      pointerContrast: 'light',
      pointerColor: '#fff',
      autoAdvanceMs: 1500,
      zoomEnabled: false,
    });
    release();
    release();
    expect(URL.revokeObjectURL.mock.calls.map(([u]) => u)).toEqual(['blob:orlumo/0', 'blob:orlumo/1']);
  });

  it('names one app without app lines, and five apps with the plural word', () => {
    const one = orlumoExportGuide({ source: sourceOf([step({ app: { kind: 'app', key: 'a', name: 'A' } }), step({ app: { kind: 'app', key: 'a', name: 'A' } })]) });
    expect(one.model.appsLine.text).toBe('Recorded in A.');
    expect(one.model.steps.map((s) => s.appLine)).toEqual([null, null]);
    const five = sourceOf(['Orders', 'Browser', 'Mail', 'Notes', 'Files'].map((name) => step({ app: { kind: 'app', key: name, name } })));
    expect(orlumoExportGuide({ source: five, words: wordsIn('en') }).model.appsLine.text).toBe('Recorded in Orders, Browser, Mail, and 2 more.');
    expect(orlumoExportGuide({ source: five, words: wordsIn('de') }).model.appsLine.text).toBe('Aufgenommen in Orders, Browser, Mail und 2 weitere.');
  });

  const links = [
    { meaning: 'mailto is kept', link: { label: 'Mail us', url: 'mailto:help@example.com' }, want: { label: 'Mail us', url: 'mailto:help@example.com' } },
    { meaning: 'a blank label shows the url', link: { label: '   ', url: 'https://e.example/(a)' }, want: { label: 'https://e.example/(a)', url: 'https://e.example/(a)' } },
    { meaning: 'javascript: goes', link: { label: 'x', url: 'javascript:alert(1)' }, want: null },
    { meaning: 'file: goes', link: { label: 'x', url: 'file:///etc/passwd' }, want: null },
    { meaning: 'a relative address goes', link: { label: 'x', url: '/guides/1' }, want: null },
    { meaning: 'an empty url goes', link: { label: 'x', url: '' }, want: null },
  ];
  it.each(links)('links: $meaning', ({ link, want }) => {
    const { model } = orlumoExportGuide({ source: sourceOf([{ position: 0, title: 'T', links: [link], media: null }]) });
    expect(model.steps[0].links).toEqual(want ? [want] : []);
    expect(safeLinkUrl(link.url)).toBe(want ? link.url : null);
  });
});

describe('plainTextOf', () => {
  const cases = [
    {
      meaning: 'two paragraphs, a double space inside the second',
      doc: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Open the' }, { type: 'text', text: 'list.' }] }, { type: 'paragraph', content: [{ type: 'text', text: 'Then  save\nit. ' }] }] },
      want: 'Open the list. Then save it.',
    },
    { meaning: 'an info box', doc: { type: 'doc', content: [{ type: 'infobox', attrs: { variant: 'tip' }, content: [{ type: 'text', text: 'Tip' }] }] }, want: 'Tip' },
    { meaning: 'empty text nodes', doc: { type: 'doc', content: [{ type: 'text', text: '' }] }, want: '' },
    { meaning: 'a string', doc: 'hello', want: '' },
    { meaning: 'null', doc: null, want: '' },
  ];
  it.each(cases)('$meaning', ({ doc, want }) => expect(plainTextOf(doc)).toBe(want));
});
