// The export writers in the built library page in Chromium, under the pages' policy: step
// pictures, and PDF files of the small guide checked by outside readers.
import { describe, expect, it } from 'vitest';
import { readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { keep, runReader, testOutput } from './export-fixtures.js';
import { fromBase64 } from './export-page.js';
import { SMALL_LINKS, SMALL_TITLE, smallGuidePage } from './small-guide.js';

const LINKS = SMALL_LINKS;
const PICTURED = 3;

const smallPage = smallGuidePage();

describe('step pictures in the library page', () => {
  it('paints the accent in a callout, keeps a bare picture bare, and answers null for a bad picture', async () => {
    const { page, warnings } = smallPage();
    const seen = await page.evaluate(async () => {
      const x = globalThis.__ORLUMO_EXPORT__;
      const source = x.readExportSource(globalThis.__SMALL__);
      const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true }, zoom: true });
      const bare = x.orlumoExportGuide({ source, choices: { marks: false } });
      const pixel = (canvas, px, py) => Array.from(canvas.getContext('2d').getImageData(px, py, 1, 1).data);
      const step = model.steps[0];
      const bitmap = await x.loadStepBitmap(step.screenshotUrl);
      const marked = x.renderStepPicture(bitmap, step, {});
      const callout = step.annotations.find((a) => a.type === 'callout');
      const cx = Math.round((callout.x / 100) * bitmap.width);
      const cy = Math.round((callout.y / 100) * bitmap.height);
      // Beside the number, inside the circle.
      const accent = pixel(marked, cx - 6, cy);

      const plain = { ...bare.model.steps[0], annotations: [] };
      const unmarked = x.renderStepPicture(bitmap, plain, {});
      const raw = document.createElement('canvas');
      raw.width = bitmap.width;
      raw.height = bitmap.height;
      raw.getContext('2d').drawImage(bitmap, 0, 0);
      const same = [[cx, cy], [10, 10], [bitmap.width - 1, bitmap.height - 1]].every(([px, py]) => pixel(unmarked, px, py).join() === pixel(raw, px, py).join());
      const png = await x.stepPicturePng(bitmap, step, { zoom: true });
      const bad = await x.loadStepBitmap(URL.createObjectURL(new Blob([new Uint8Array([1, 2, 3])], { type: 'image/webp' })));
      release();
      bare.release();
      return { accent, same, size: [marked.width, marked.height], png: png && [png.width, png.height, png.bytes[1]], bad };
    });
    expect(seen.accent.slice(0, 3)).toEqual([15, 118, 110]);
    expect(seen.same).toBe(true);
    expect(seen.size).toEqual([320, 200]);
    // The zoom region of the first step, 50 % × 40 % of 320 × 200; "P" of the PNG signature.
    expect(seen.png).toEqual([160, 80, 0x50]);
    expect(seen.bad).toBeNull();
    expect(warnings.some((w) => w.startsWith('[export] screenshot unavailable, rendering placeholder'))).toBe(true);
    expect(smallPage().errors).toEqual([]);
  });
});

// qpdf writes a PDF real as the file holds it ("40.", "-.5"), which JSON does not allow:
// those become "40.0" and "-0.5", strings left as they are.
function pdfJson(text) {
  let out = '';
  for (let i = 0; i < text.length; ) {
    if (text[i] === '"') {
      let j = i + 1;
      while (text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    const real = /^(-?)(\d*)\.(\d*)/.exec(text.slice(i, i + 64));
    if (real && (real[2] || real[3])) {
      out += `${real[1]}${real[2] || '0'}.${real[3] || '0'}`;
      i += real[0].length;
      continue;
    }
    out += text[i];
    i += 1;
  }
  return JSON.parse(out);
}

// Every /URI string of the file's objects, read through qpdf's JSON.
function linkUris(file) {
  const json = pdfJson(runReader('qpdf', ['--json=2', '--json-key=qpdf', file]));
  const uris = [];
  const walk = (v) => {
    if (!v || typeof v !== 'object') return;
    if (typeof v['/URI'] === 'string') uris.push(v['/URI'].replace(/^u:/, ''));
    Object.values(v).forEach(walk);
  };
  walk(json.qpdf);
  return uris;
}

function imagesOf(file) {
  const rows = runReader('pdfimages', ['-list', file]).trim().split('\n').slice(2);
  return rows.map((row) => {
    const [page, , type, width, height, , , , enc] = row.trim().split(/\s+/);
    return { page: Number(page), type, width: Number(width), height: Number(height), enc };
  }).filter((im) => im.type === 'image'); // a picture's alpha mask is a row of its own
}

const info = (file) => Object.fromEntries(
  runReader('pdfinfo', [file]).trim().split('\n').map((line) => {
    const at = line.indexOf(':');
    return [line.slice(0, at), line.slice(at + 1).trim()];
  }),
);

describe('guideToPdf of the small guide', () => {
  const cases = [
    { name: 'a4-perstep-recorded-logo', options: { pageSize: 'a4', layout: 'perStep', quality: 'recorded', logo: 'good' }, size: '595.28 x 841.89 pts (A4)' },
    { name: 'letter-flow-smaller-badlogo', options: { pageSize: 'letter', layout: 'flow', quality: 'smaller', logo: 'bad' }, size: '612 x 792 pts (letter)' },
    { name: 'a4-cover-contents-zoom', options: { pageSize: 'a4', layout: 'perStep', quality: 'recorded', cover: true, contents: true, zoom: true }, size: '595.28 x 841.89 pts (A4)' },
    { name: 'letter-flow-placeholder', options: { pageSize: 'letter', layout: 'flow', quality: 'smaller' }, broken: 1, size: '612 x 792 pts (letter)' },
  ];

  it.each(cases)('$name passes qpdf and the poppler readers', async ({ name, options, broken, size }) => {
    const { page, errors, outside } = smallPage();
    const made = await page.evaluate(
      async ({ options, broken }) => {
        const x = globalThis.__ORLUMO_EXPORT__;
        const logoOf = async (kind) => {
          if (kind === 'bad') return { bytes: new Uint8Array([1, 2, 3, 4]), type: 'image/png' };
          const c = document.createElement('canvas');
          c.width = 120;
          c.height = 40;
          const ctx = c.getContext('2d');
          ctx.fillStyle = '#0f766e';
          ctx.fillRect(0, 0, 120, 40);
          const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
          return { bytes: new Uint8Array(await blob.arrayBuffer()), type: 'image/png' };
        };
        const source = x.readExportSource(globalThis.__SMALL__);
        const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true }, zoom: options.zoom === true });
        if (broken) {
          const step = model.steps.filter((s) => s.screenshotUrl)[broken];
          step.screenshotUrl = URL.createObjectURL(new Blob([new Uint8Array([9, 9, 9])], { type: 'image/webp' }));
        }
        const progress = [];
        try {
          const { blob, pages } = await x.guideToPdf(model, {
            ...options,
            logo: options.logo ? await logoOf(options.logo) : null,
            onProgress: (f) => progress.push(f),
          });
          return { pdf: await globalThis.__toBase64__(blob), pages, progress };
        } finally {
          release();
        }
      },
      { options, broken },
    );
    const test = `GuideToPdf.${name}`;
    const file = keep(test, `${name}.pdf`, fromBase64(made.pdf));

    expect(runReader('qpdf', ['--check', file])).toContain('No syntax or stream encoding errors found');
    const facts = info(file);
    expect(Number(facts.Pages)).toBe(made.pages);
    expect(facts['Page size']).toBe(size);
    expect(facts.Title).toBe(SMALL_TITLE);

    const images = imagesOf(file);
    const logoPlaced = options.logo === 'good' ? made.pages : 0;
    const pictures = images.filter((im) => !(options.logo === 'good' && im.width === 120 && im.height === 40));
    expect(images).toHaveLength(PICTURED - (broken ? 1 : 0) + logoPlaced);
    expect(pictures).toHaveLength(PICTURED - (broken ? 1 : 0));
    for (const im of pictures) {
      if (options.quality === 'smaller') {
        expect(im.enc).toBe('jpeg');
        expect(Math.max(im.width, im.height)).toBeLessThanOrEqual(1600);
      } else {
        expect(im.enc).not.toBe('jpeg');
      }
    }
    if (options.zoom) expect(pictures[0]).toMatchObject({ width: 160, height: 80 });
    // Titles holding "(", ")" and "\\" keep their text; the untitled second step's placeholder
    // names it, as its heading does.
    const text = runReader('pdftotext', [file, '-']);
    expect(text).toContain('Open the (new) order \\ list');
    expect(text).toContain(SMALL_TITLE);
    if (broken) expect(text.match(/Step 2/g)).toHaveLength(2);
    expect(linkUris(file).sort()).toEqual([...LINKS].sort());

    expect(made.progress.at(-1)).toBe(1);
    expect(made.progress).toEqual([...made.progress].sort((a, b) => a - b));
    expect(made.progress.filter((f) => f <= 0.8).length).toBeGreaterThanOrEqual(PICTURED);

    // Every page renders; page 1 is kept as a picture.
    const prefix = join(testOutput(test), 'page');
    for (const old of readdirSync(testOutput(test))) if (old.startsWith('page-')) rmSync(join(testOutput(test), old));
    runReader('pdftoppm', ['-png', '-r', '40', file, prefix]);
    const rendered = readdirSync(testOutput(test)).filter((f) => f.startsWith('page-') && f.endsWith('.png')).sort();
    expect(rendered).toHaveLength(made.pages);
    for (const other of rendered.slice(1)) rmSync(join(testOutput(test), other));
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
  });
});
