// The Word, PowerPoint, Markdown and web page writers in the built library page in Chromium,
// under the pages' policy, on the small guide; each file is kept under test-output and read
// back by an outside reader.
import { describe, expect, it } from 'vitest';
import { readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { sharedBrowser } from './harness.js';
import { keep, runReader, testOutput } from './export-fixtures.js';
import { fromBase64 } from './export-page.js';
import { SMALL_LINKS, SMALL_TITLE, smallGuidePage } from './small-guide.js';

// Debian's own Python, which has Debian's python3-docx: one first on PATH may not.
const PYTHON = '/usr/bin/python3';
const STEP_TITLES = ['Open the (new) order \\ list', 'Step 2', 'Read about the letter', 'A path with a backslash', 'Save *the* _order_ [now] <b> \\ `copy`!'];
const LINKS = SMALL_LINKS;
// The small guide's frames, in step order.
const FRAMES = [
  [320, 200],
  [300, 200],
  [240, 180],
];
const STEPS = 5;

const smallPage = smallGuidePage();

// Runs one writer on the small guide in the page. With `broken`, the second picture is bytes
// that do not decode.
function make(kind, options = {}, { broken = false } = {}) {
  return smallPage().page.evaluate(
    async ({ kind, options, broken }) => {
      const x = globalThis.__ORLUMO_EXPORT__;
      const source = x.readExportSource(globalThis.__SMALL__);
      const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true }, zoom: options.zoom === true });
      if (broken) {
        const step = model.steps.filter((s) => s.screenshotUrl)[1];
        step.screenshotUrl = URL.createObjectURL(new Blob([new Uint8Array([9, 9, 9])], { type: 'image/webp' }));
      }
      const progress = [];
      const onProgress = (f) => progress.push(f);
      try {
        if (kind === 'docx') {
          const blob = await x.guideToDocxBlob(model, options);
          return { bytes: await globalThis.__toBase64__(blob), type: blob.type };
        }
        if (kind === 'pptx') {
          const { bytes, slides } = await x.guideToPptx(model, { ...options, onProgress });
          return { bytes: await globalThis.__toBase64__(bytes), slides, progress };
        }
        if (kind === 'markdown') {
          const bytes = await x.guideToMarkdownZip(model, { ...options, onProgress });
          return { bytes: await globalThis.__toBase64__(bytes), progress };
        }
        return { html: x.webPageOf(await x.inlineScreenshots(model)) };
      } finally {
        release();
      }
    },
    { kind, options, broken },
  );
}

const risingToOne = (progress) => {
  expect(progress).toHaveLength(STEPS);
  expect(progress).toEqual([...progress].sort((a, b) => a - b));
  expect(progress.at(-1)).toBe(1);
};

const python = (script, ...args) => JSON.parse(runReader(PYTHON, ['-c', script, ...args]));

const WORD_READER = `
import json, sys, docx
d = docx.Document(sys.argv[1])
paras = []
for p in d.paragraphs:
    ppr = p._p.pPr
    num = ppr.numPr if ppr is not None else None
    paras.append({'style': p.style.name, 'text': p.text,
                  'numId': num.numId.val if num is not None and num.numId is not None else None})
shapes = [{'w': s.width, 'h': s.height, 'alt': s._inline.docPr.get('descr')} for s in d.inline_shapes]
links = sorted(r.target_ref for r in d.part.rels.values() if r.reltype.endswith('/hyperlink'))
section = d.sections[0]
print(json.dumps({'paras': paras, 'shapes': shapes, 'links': links, 'title': d.core_properties.title,
                  'page': [section.page_width, section.page_height]}))
`;

describe('guideToDocxBlob of the small guide, read by python3-docx', () => {
  const EMU = 9525;
  const cases = [
    { name: 'a4', options: { pageSize: 'a4' }, page: [11906 * 635, 16838 * 635], width: 602 },
    { name: 'letter-broken', options: { pageSize: 'letter' }, broken: true, page: [12240 * 635, 15840 * 635], width: 624 },
  ];
  it.each(cases)('$name', async ({ name, options, broken, page, width }) => {
    const made = await make('docx', options, { broken });
    expect(made.type).toBe('application/vnd.openxmlformats-officedocument.wordprocessingml.document');
    const file = keep(`GuideToDocx.${name}`, `${name}.docx`, fromBase64(made.bytes));
    const read = python(WORD_READER, file);

    expect(read.title).toBe(SMALL_TITLE);
    expect(read.page).toEqual(page);
    expect(read.paras[0]).toMatchObject({ style: 'Title', text: SMALL_TITLE });
    expect(read.paras.filter((p) => p.style === 'Heading 1').map((p) => p.text)).toEqual(STEP_TITLES.map((t, i) => `${i + 1}. ${t}`));
    expect(read.links).toEqual([...LINKS].sort());

    const frames = broken ? [FRAMES[0], FRAMES[2]] : FRAMES;
    expect(read.shapes.map(({ w, h }) => [w, h])).toEqual(frames.map(([fw, fh]) => [width * EMU, Math.round((width * fh) / fw) * EMU]));
    expect(read.shapes[0].alt).toBe(STEP_TITLES[0]);

    // The two ordered lists of the last step: each on a numbering instance of its own.
    const numbered = (texts) => texts.map((t) => read.paras.find((p) => p.text === t)?.numId);
    const first = numbered(['Pick the order', 'Check it', 'Press Save']);
    const second = numbered(['Close the window', 'Open the list']);
    expect(first[0]).not.toBeNull();
    expect(new Set(first).size).toBe(1);
    expect(new Set(second).size).toBe(1);
    expect(second[0]).not.toBe(first[0]);
    // The box's icon leads its first paragraph; code keeps its lines.
    expect(read.paras.map((p) => p.text)).toEqual(expect.arrayContaining(['⚠ Check the total first.', 'Then save.', 'order save --all', 'order list']));
    expect(smallPage().errors).toEqual([]);
  });
});

const NOTES_READER = `
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
notes = [n for n in z.namelist() if re.match(r'ppt/notesSlides/notesSlide\\d+\\.xml$', n)]
texts = [''.join(re.findall(r'<a:t>([^<]*)</a:t>', z.read(n).decode('utf-8'))) for n in notes]
print(json.dumps(texts))
`;

describe('guideToPptx of the small guide, read by LibreOffice', () => {
  const decks = [
    { name: 'wide-notes-title', options: { size: 'wide', descriptionIn: 'notes', titleSlide: true }, slides: STEPS + 1, aspect: 13.333 / 7.5 },
    { name: 'standard-slide-broken', options: { size: 'standard', descriptionIn: 'slide', titleSlide: false }, broken: true, slides: STEPS, aspect: 10 / 7.5 },
  ];

  // Every deck of the run converted by one LibreOffice start, with its own profile.
  it('converts the wide and the standard deck to PDF files that hold their slides', async () => {
    const test = 'GuideToPptx.decks';
    const dir = testOutput(test);
    for (const old of readdirSync(dir)) rmSync(join(dir, old), { recursive: true, force: true });
    const made = [];
    for (const deck of decks) {
      const result = await make('pptx', deck.options, { broken: deck.broken });
      risingToOne(result.progress);
      expect(result.slides).toBe(deck.slides);
      made.push({ ...deck, file: keep(test, `${deck.name}.pptx`, fromBase64(result.bytes)) });
    }
    runReader('soffice', [`-env:UserInstallation=file://${join(dir, 'profile')}`, '--headless', '--convert-to', 'pdf', '--outdir', dir, ...made.map((d) => d.file)]);

    for (const deck of made) {
      const pdf = join(dir, `${deck.name}.pdf`);
      const info = runReader('pdfinfo', [pdf]);
      expect(info).toMatch(new RegExp(`Pages:\\s+${deck.slides}\\n`));
      const [, w, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
      expect(Number(w) / Number(h)).toBeCloseTo(deck.aspect, 2);
      const text = runReader('pdftotext', ['-layout', pdf, '-']).replace(/\s+/g, ' ');
      for (const title of STEP_TITLES) expect(text).toContain(title);
      const images = runReader('pdfimages', ['-list', pdf]).trim().split('\n').slice(2).filter((row) => row.trim().split(/\s+/)[2] === 'image');
      expect(images).toHaveLength(deck.broken ? 2 : 3);
      const notes = python(NOTES_READER, deck.file).join(' ');
      if (deck.options.titleSlide) expect(text).toContain(SMALL_TITLE);
      if (deck.options.descriptionIn === 'notes') {
        expect(notes).toContain('Open the orders list.');
        expect(text).not.toContain('Open the orders list.');
        // A text step has no picture: its text stays on the slide.
        expect(text).toContain(`Q (letter): ${LINKS[0]}`);
      } else {
        expect(notes).not.toContain('Open the orders list.');
        expect(text).toContain('Open the orders list.');
      }
    }
    runReader('pdftoppm', ['-png', '-r', '40', '-f', '2', '-l', '2', '-singlefile', join(dir, `${made[0].name}.pdf`), join(dir, 'slide-2')]);
    expect(smallPage().errors).toEqual([]);
  }, 180_000);
});

const ZIP_READER = `
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps([{'name': i.filename, 'stored': i.compress_type == zipfile.ZIP_STORED, 'utf8': bool(i.flag_bits & 0x800)} for i in z.infolist()]))
`;

const ENTRY_READER = 'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode("utf-8"))';

const CMARK_READER = `
import json, sys, xml.etree.ElementTree as ET
ns = '{http://commonmark.org/xml/1.0}'
root = ET.parse(sys.argv[1]).getroot()
def text(node):
    return ''.join(t.text or '' for t in node.iter() if t.tag in (ns + 'text', ns + 'code'))
print(json.dumps({
    'headings': [text(h) for h in root.iter(ns + 'heading')],
    'links': [l.get('destination') for l in root.iter(ns + 'link')],
    'images': [l.get('destination') for l in root.iter(ns + 'image')],
    'html': sum(1 for n in root.iter() if n.tag in (ns + 'html_block', ns + 'html_inline')),
}))
`;

describe('guideToMarkdownZip of the small guide, read by unzip, zipfile and cmark', () => {
  const NAME = 'b Q&A (1 2) b Résumé.md';
  const cases = [
    { name: 'whole', broken: false, images: ['images/step-01.png', 'images/step-02.png', 'images/step-05.png'] },
    { name: 'broken', broken: true, images: ['images/step-01.png', 'images/step-05.png'] },
  ];
  it.each(cases)('$name', async ({ name, broken, images }) => {
    const made = await make('markdown', {}, { broken });
    risingToOne(made.progress);
    const test = `GuideToMarkdownZip.${name}`;
    const file = keep(test, `${name}.zip`, fromBase64(made.bytes));
    expect(runReader('unzip', ['-t', file])).toContain('No errors detected');

    const entries = python(ZIP_READER, file);
    expect(entries.map((e) => e.name)).toEqual([...images, NAME]);
    expect(entries.every((e) => e.stored)).toBe(true);
    expect(entries.at(-1).utf8).toBe(true);

    const markdown = runReader(PYTHON, ['-c', ENTRY_READER, file, NAME]);
    const mdFile = join(testOutput(test), 'guide.md');
    writeFileSync(mdFile, markdown);
    const xmlFile = join(testOutput(test), 'guide.xml');
    writeFileSync(xmlFile, runReader('cmark', ['--to', 'xml', mdFile]));
    const read = python(CMARK_READER, xmlFile);
    expect(read.headings).toEqual([SMALL_TITLE, ...STEP_TITLES.map((t, i) => `${i + 1}. ${t}`)]);
    expect(read.html).toBe(0);
    expect(read.links).toEqual(['https://en.example.org/wiki/Q_%28letter%29', 'https://example.org/a\\b?q=%281%29']);
    expect(read.images).toEqual(images);
    expect(smallPage().errors).toEqual([]);
  });
});

describe('the web page of the small guide, in Chromium with outside requests refused', () => {
  it('decodes every picture, runs no script and draws one mark layer a marked step', async () => {
    const { html } = await make('web');
    const test = 'WebPageOf.small';
    const file = keep(test, 'guide.html', html);
    const browser = await sharedBrowser();
    const context = await browser.newContext();
    const requests = [];
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (url === 'http://guide.test/guide.html') return route.fulfill({ status: 200, contentType: 'text/html', body: html });
      requests.push(url);
      return route.abort();
    });
    try {
      const page = await context.newPage();
      await page.goto('http://guide.test/guide.html', { waitUntil: 'load' });
      const seen = await page.evaluate(async () => {
        const images = [...document.images];
        for (const img of images) {
          img.loading = 'eager';
          await img.decode();
        }
        return {
          images: images.map((img) => [img.naturalWidth, img.naturalHeight]),
          scripts: document.querySelectorAll('script').length,
          h1: document.querySelector('h1').textContent,
          title: document.title,
          layers: [...document.querySelectorAll('section.step')].map((s) => s.querySelectorAll('svg.annotations').length),
          alt: document.querySelector('.shot img').alt,
        };
      });
      expect(seen.images).toEqual(FRAMES);
      expect(seen.scripts).toBe(0);
      expect(seen.h1).toBe(SMALL_TITLE);
      expect(seen.title).toBe(SMALL_TITLE);
      expect(seen.alt).toBe(STEP_TITLES[0]);
      expect(seen.layers).toEqual([1, 1, 0, 0, 1]);
      const looks = [
        ['light', { colorScheme: 'light', media: 'screen' }, 'rgb(51, 51, 51)'],
        ['dark', { colorScheme: 'dark', media: 'screen' }, 'rgb(204, 204, 204)'],
        // Printed from a dark desktop, the words stay dark on the white paper.
        ['print', { colorScheme: 'dark', media: 'print' }, 'rgb(51, 51, 51)'],
      ];
      for (const [name, media, words] of looks) {
        await page.emulateMedia(media);
        const look = await page.evaluate(() => {
          const style = (selector) => getComputedStyle(document.querySelector(selector));
          return { words: style('.step-description').color, paper: style('body').backgroundColor };
        });
        expect(look.words).toBe(words);
        expect(look.paper).toBe(name === 'dark' ? 'rgb(17, 17, 17)' : 'rgb(255, 255, 255)');
        await page.screenshot({ path: join(testOutput(test), `page-${name}.png`), fullPage: true });
      }
      expect(requests).toEqual([]);
      expect(file).toMatch(/guide\.html$/);
    } finally {
      await context.close();
    }
  });

  it('fails with its message when a picture cannot be read', async () => {
    const message = await smallPage().page.evaluate(async () => {
      const x = globalThis.__ORLUMO_EXPORT__;
      const source = x.readExportSource(globalThis.__SMALL__);
      const { model, release } = x.orlumoExportGuide({ source });
      release(); // every picture address is gone
      return x.inlineScreenshots(model).then(() => 'read', (e) => e.message);
    });
    expect(message).toBe('A screenshot could not be read');
  });
});
