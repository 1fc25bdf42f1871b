import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent } from '@testing-library/preact';
import { strToU8, zipSync } from 'fflate';
import { cardKey } from '../model.js';
import { card } from '../fixtures.js';
import { $, $$, button, escape, line, menu, mountLibrary, press, sent, settle, title } from './testing.jsx';

// The maker each test sets; the dialog loads the real module's place.
let maker;
vi.mock('../export/make.js', () => ({ makeExport: (...args) => maker(...args) }));

const ID = '0123456789abcdef0123456789abcdef';
const frame = `media/${'a'.repeat(64)}.webp`;
const step = (position, media) => ({ position, title: `Step ${position}`, media });
const picture = { file: frame, mimeType: 'image/webp', width: 960, height: 640, annotations: [] };

function archive({ envelope = true, steps = [step(1, null), step(2, picture), step(3, picture)] } = {}) {
  const files = {
    mimetype: strToU8('application/vnd.travoline.pqz+zip'),
    [`guides/${ID}/guide.json`]: strToU8(JSON.stringify({ guide: { id: ID, title: 'Guide', steps } })),
    [frame]: new Uint8Array([1, 2, 3]),
  };
  if (envelope) files['pqz.json'] = strToU8(JSON.stringify({ guides: [ID] }));
  return zipSync(files);
}

// Addresses stay apart across tests: a page of an earlier test may let go of its own late.
let made = 0;
let revoked;
beforeEach(() => {
  revoked = [];
  maker = async () => ({ bytes: new Uint8Array([37, 80, 68, 70]), detail: '3 pages' });
  URL.createObjectURL = vi.fn(() => `blob:orlumo/${made++}`);
  URL.revokeObjectURL = vi.fn((url) => revoked.push(url));
  globalThis.matchMedia = (query) => ({ matches: query.includes('reduce'), addEventListener() {}, removeEventListener() {} });
});
afterEach(() => {
  cleanup();
  delete URL.createObjectURL;
  delete URL.revokeObjectURL;
  delete globalThis.matchMedia;
});

let shell;
let library;
const guide = card({ title: 'Send the <b>invoice</b>', steps: 3 });

async function open(over = {}) {
  const answers = {
    export_source: () => archive(),
    choose_export: () => 'Send the invoice.pdf',
    write_export: () => ({ name: 'Send the invoice.pdf', bytes: 2_345_678 }),
    export_guide: () => ({ name: 'Send the invoice.pqz', bytes: 400 }),
    cancel_export: () => null,
    reveal_export: () => true,
    ...over,
  };
  ({ shell, library } = await mountLibrary({ guides: [guide], answers }));
  await menu(cardKey(guide), 'export');
}

const notice = () => $('.qx-notice')?.textContent ?? null;
const pick = async (format) => {
  fireEvent.click($(`[data-format=${format}] input`));
  await settle();
};

describe('the export dialog', () => {
  it('opens on PDF with the guide as text, its steps, and the formats in order', async () => {
    await open();
    expect(title()).toBe('Export "Send the <b>invoice</b>"');
    expect($('.qx-sheet-title b')).toBeNull();
    expect(line()).toBe('3 steps');
    expect($('.qx-sheet').classList.contains('qx-sheet-wide')).toBe(true);
    expect($$('.qx-format-label').map((l) => l.textContent)).toEqual(['PDF', 'Word', 'PowerPoint', 'Markdown', 'Web page', 'Animated GIF', 'Video', 'Travoline Orlumo file']);
    expect($('[data-format=pdf] input').checked).toBe(true);
    expect(sent('export_source')).toEqual([{ library: 'local', id: guide.id }]);
    expect(button('Export…').disabled).toBe(false);
  });

  it('makes and writes the file, then names it with its detail and size', async () => {
    let progress;
    let finish;
    maker = (format, choices, source, how) => {
      progress = how.onProgress;
      return new Promise((r) => (finish = r));
    };
    await open();
    await press('Export…');
    expect(sent('choose_export')).toEqual([{ library: 'local', id: guide.id, format: 'pdf' }]);
    expect(title()).toBe('Exporting "Send the <b>invoice</b>"');
    expect(line()).toBe('Send the invoice.pdf, 0%');
    act(() => progress(0.426));
    expect(line()).toBe('Send the invoice.pdf, 43%');
    expect($('[role=progressbar]').getAttribute('aria-valuenow')).toBe('43');
    finish({ bytes: new Uint8Array([37, 80, 68, 70]), detail: '12 pages' });
    await settle();
    expect([...sent('write_export')[0]]).toEqual([37, 80, 68, 70]);
    expect(title()).toBe('Exported "Send the <b>invoice</b>"');
    expect(line()).toBe('Send the invoice.pdf, 12 pages, 2.3 MB');
    await press('Show in Finder');
    expect(sent('reveal_export')).toHaveLength(1);
    await press('Done');
    expect($('[role=dialog]')).toBeNull();
    expect(URL.createObjectURL).toHaveBeenCalledTimes(1);
    const preview = URL.createObjectURL.mock.results[0].value;
    expect(revoked.filter((url) => url === preview)).toEqual([preview]);
  });

  it('a choice made under one format stays when another is picked', async () => {
    const handed = [];
    maker = async (format, choices) => (handed.push([format, choices.zoom]), { bytes: new Uint8Array([1]), detail: null });
    await open();
    fireEvent.click($$('.qx-check input').find((i) => i.closest('.qx-check').textContent.startsWith('Zoom into each click')));
    await pick('powerPoint');
    expect($('.qx-slide-preview .qx-slide-title').textContent).toBe('Step 2');
    await press('Export…');
    expect(handed).toEqual([['powerPoint', true]]);
  });

  it('a cancelled save panel leaves the form as it was, with no notice', async () => {
    await open({ choose_export: () => null });
    await pick('word');
    await press('Export…');
    expect(title()).toBe('Export "Send the <b>invoice</b>"');
    expect($('[data-format=word] input').checked).toBe(true);
    expect(notice()).toBeNull();
    expect(sent('cancel_export')).toEqual([]);
  });

  it('shows "notRedacted" from export_source as soon as it opens', async () => {
    await open({ export_source: () => shell.refuse('notRedacted') });
    expect(notice()).toBe('This guide has a screenshot that was not redacted, so it cannot be exported.');
    expect(button('Export…').disabled).toBe(true);
  });

  it('an archive without "pqz.json" fails, and only pqz can be exported', async () => {
    await open({ export_source: () => archive({ envelope: false }) });
    expect(notice()).toBe('The file could not be made. Try again.');
    for (const format of ['pdf', 'word', 'powerPoint', 'markdown', 'webPage', 'gif', 'video']) {
      await pick(format);
      expect(button('Export…').disabled).toBe(true);
    }
    await pick('pqz');
    expect(button('Export…').disabled).toBe(false);
    await press('Export…');
    expect(sent('export_guide')).toEqual([{ library: 'local', id: guide.id }]);
    expect(line()).toBe('Send the invoice.pqz, 1 KB');
  });

  it.each([
    ['a refusal of the write', { write_export: () => shell.refuse('notWritten') }, null, 'The file could not be saved there. Try another place.'],
    ['a writer that fails', {}, new Error('broken'), 'The file could not be made. Try again.'],
    ['no video encoder', {}, new DOMException('no H.264', 'NotSupportedError'), 'Videos cannot be made on this Mac. Try an animated GIF instead.'],
  ])('%s sends cancel_export and returns to the form with its words', async (_, over, failure, words) => {
    if (failure) maker = async () => Promise.reject(failure);
    await open(over);
    await pick('video');
    await press('Export…');
    expect(sent('cancel_export')).toHaveLength(1);
    expect(title()).toBe('Export "Send the <b>invoice</b>"');
    expect($('[data-format=video] input').checked).toBe(true);
    expect(notice()).toBe(words);
  });

  it('Escape while making cancels; a second closes', async () => {
    let signal;
    maker = (format, choices, source, how) => ((signal = how.signal), new Promise(() => {}));
    await open();
    await pick('gif');
    await press('Export…');
    expect(title()).toBe('Exporting "Send the <b>invoice</b>"');
    await escape();
    await settle();
    expect(signal.aborted).toBe(true);
    expect(sent('cancel_export')).toHaveLength(1);
    expect(title()).toBe('Export "Send the <b>invoice</b>"');
    expect(notice()).toBeNull();
    await escape();
    await settle();
    expect($('[role=dialog]')).toBeNull();
  });

  it('closing while making aborts and lets go of the chosen file; late answers are dropped', async () => {
    let signal;
    let finish;
    maker = (format, choices, source, how) => ((signal = how.signal), new Promise((r) => (finish = r)));
    await open();
    await press('Export…');
    act(() => library.closeExport());
    await settle();
    expect(signal.aborted).toBe(true);
    expect(sent('cancel_export')).toHaveLength(1);
    finish({ bytes: new Uint8Array([1]), detail: null });
    await settle();
    expect(sent('write_export')).toEqual([]);
    expect($('[role=dialog]')).toBeNull();
  });

  it('a source answered after the dialog went away is dropped', async () => {
    let answer;
    await open({ export_source: () => new Promise((r) => (answer = r)) });
    act(() => library.closeExport());
    await settle();
    answer(archive());
    await settle();
    expect(URL.createObjectURL).not.toHaveBeenCalled();
  });

  it('offers the animated sizes of the frames and the length note', async () => {
    await open();
    await pick('gif');
    expect($$('[data-options=gif] select')[1].querySelectorAll('option').length).toBe(3);
    expect([...$$('[data-options=gif] select')[1].options].map((o) => o.textContent)).toEqual(['480 × 320', '640 × 426', '960 × 640']);
    expect($('.qx-play-title').textContent).toBe('Step 2');
    expect($('[data-options=gif] .qx-sheet-note').textContent).toBe('About 8 seconds long, saved as a GIF.');
    await pick('video');
    expect([...$$('[data-options=video] select')[1].options].map((o) => o.textContent)).toEqual(['1920 × 1280', '1280 × 854']);
    expect($('[data-options=video] .qx-sheet-note').textContent).toBe('About 8 seconds long, saved as MP4.');
  });

  it('a guide whose steps have no frame is 16:10 and 0 seconds long', async () => {
    await open({ export_source: () => archive({ steps: [step(1, null)] }) });
    await pick('gif');
    expect([...$$('[data-options=gif] select')[1].options].map((o) => o.textContent)).toEqual(['480 × 300', '640 × 400', '960 × 600']);
    expect($('[data-options=gif] .qx-sheet-note').textContent).toBe('About 0 seconds long, saved as a GIF.');
  });

  it('takes a PNG logo, ignores a GIF, and empties the picker after each pick', async () => {
    const handed = [];
    maker = async (format, choices) => (handed.push(choices.logo), { bytes: new Uint8Array([1]), detail: null });
    await open();
    const picker = $('.qx-logo-picker');
    const choose = async (type, name) => {
      Object.defineProperty(picker, 'files', { configurable: true, value: [{ type, name, arrayBuffer: async () => new Uint8Array([5]).buffer }] });
      fireEvent.change(picker);
      await settle();
    };
    await choose('image/gif', 'logo.gif');
    expect($('.qx-logo-name').textContent).toBe('Shown on the cover and in the header');
    await choose('image/png', 'logo.png');
    expect(picker.value).toBe('');
    expect($('.qx-logo-name').textContent).toBe('logo.png');
    await press('Export…');
    expect(handed[0]).toEqual({ bytes: new Uint8Array([5]), type: 'image/png', name: 'logo.png' });
  });
});

describe('the result of several guides', () => {
  it('reads "Exported 3 guides" with the file name and size', async () => {
    const guides = [card(), card(), card()];
    ({ shell, library } = await mountLibrary({
      guides,
      answers: { export_guides: () => ({ name: 'Guides.pqz', bytes: 1_234_567 }), reveal_export: () => true },
    }));
    act(() => library.selectAll());
    await menu(cardKey(guides[0]), 'export');
    expect(title()).toBe('Exported 3 guides');
    expect(line()).toBe('Guides.pqz, 1.2 MB');
    expect($('[role=progressbar]').getAttribute('aria-valuenow')).toBe('100');
    await press('Show in Finder');
    expect(sent('reveal_export')).toHaveLength(1);
    await escape();
    await settle();
    expect($('[role=dialog]')).toBeNull();
  });
});
