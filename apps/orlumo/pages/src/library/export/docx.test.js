import { describe, expect, it } from 'vitest';
import { unzipSync, strFromU8 } from 'fflate';
import { blocksOfRichText, docxPictureSize, guideToDocxBlob } from './docx.js';

const text = (t, marks) => ({ type: 'text', text: t, ...(marks ? { marks } : {}) });
const para = (...content) => ({ type: 'paragraph', content });
const doc = (...content) => ({ type: 'doc', content });
const list = (type, ...items) => ({ type, content: items });
const item = (...content) => ({ type: 'listItem', content });
// An item `depth` ordered lists down, each outer item holding only the next list.
const nested = (depth, inner) => (depth === 1 ? list('orderedList', inner) : list('orderedList', item(nested(depth - 1, inner))));
const plain = (t) => ({ type: 'paragraph', runs: [{ text: t }], quote: false, callout: null });

describe('blocksOfRichText', () => {
  const cases = [
    { meaning: 'not an object', doc: 'words', blocks: [] },
    {
      meaning: 'a "Warning" box takes the warning colours, a "note" box the info ones',
      doc: doc(
        { type: 'infobox', attrs: { variant: 'Warning' }, content: [para(text('careful'))] },
        { type: 'infobox', attrs: { variant: 'note' }, content: [para(text('fyi'))] },
      ),
      blocks: [
        { type: 'paragraph', runs: [{ text: 'careful' }], quote: false, callout: 'warning' },
        { type: 'paragraph', runs: [{ text: 'fyi' }], quote: false, callout: 'info' },
      ],
    },
    {
      meaning: 'the icon goes before the first paragraph only, and is dropped before a heading',
      doc: doc(
        { type: 'infoboxGroup', content: [{ type: 'infobox', attrs: { variant: 'tip', icon: '💡' }, content: [para(text('one')), para(text('two'))] }] },
        { type: 'infobox', attrs: { variant: 'tip', icon: '💡' }, content: [{ type: 'heading', attrs: { level: 2 }, content: [text('Head')] }, para(text('three'))] },
      ),
      blocks: [
        { type: 'paragraph', runs: [{ text: '💡 ' }, { text: 'one' }], quote: false, callout: 'tip' },
        { type: 'paragraph', runs: [{ text: 'two' }], quote: false, callout: 'tip' },
        { type: 'heading', level: 2, runs: [{ text: 'Head' }] },
        { type: 'paragraph', runs: [{ text: 'three' }], quote: false, callout: 'tip' },
      ],
    },
    {
      meaning: 'a heading in a quote stays plain; its level is rounded and clamped',
      doc: doc({ type: 'blockquote', content: [{ type: 'heading', attrs: { level: 9.4 }, content: [text('H')] }, para(text('q'))] }, { type: 'heading', attrs: { level: 'x' }, content: [text('G')] }),
      blocks: [
        { type: 'heading', level: 6, runs: [{ text: 'H' }] },
        { type: 'paragraph', runs: [{ text: 'q' }], quote: true, callout: null },
        { type: 'heading', level: 1, runs: [{ text: 'G' }] },
      ],
    },
    {
      meaning: 'two paragraphs of an item run together',
      doc: doc(list('bulletList', item(para(text('ab')), para(text('cd'))))),
      blocks: [{ type: 'listItem', runs: [{ text: 'ab' }, { text: 'cd' }], ordered: false, level: 0, checked: null }],
    },
    {
      meaning: 'a task list in an ordered list carries check boxes one level down',
      doc: doc(
        list(
          'orderedList',
          item(para(text('first')), list('taskList', { type: 'taskItem', attrs: { checked: true }, content: [para(text('done'))] }, { type: 'taskItem', attrs: { checked: 'yes' }, content: [para(text('todo'))] })),
        ),
      ),
      blocks: [
        { type: 'listItem', runs: [{ text: 'first' }], ordered: true, level: 0, checked: null },
        { type: 'listItem', runs: [{ text: 'done' }], ordered: false, level: 1, checked: true },
        { type: 'listItem', runs: [{ text: 'todo' }], ordered: false, level: 1, checked: false },
      ],
    },
    {
      meaning: 'an item holding only a list gives no block of its own; depth goes past 4',
      doc: doc(nested(6, item(para(text('deep'))))),
      blocks: [{ type: 'listItem', runs: [{ text: 'deep' }], ordered: true, level: 5, checked: null }],
    },
    {
      meaning: 'a table keeps its rows as they are; padding is the writer\'s',
      doc: doc({
        type: 'table',
        content: [
          { type: 'tableRow', content: [{ type: 'tableHeader', content: [para(text('A'))] }, { type: 'tableHeader', content: [para(text('B'))] }] },
          { type: 'tableRow', content: [] },
          { type: 'tableRow', content: [{ type: 'tableCell', content: [para(text('1'))] }, { type: 'tableHeader', content: [] }, { type: 'tableCell', content: [para(text('3'))] }] },
        ],
      }, { type: 'table', content: [{ type: 'tableRow', content: [] }] }),
      blocks: [{ type: 'table', rows: [{ header: true, cells: [[{ text: 'A' }], [{ text: 'B' }]] }, { header: false, cells: [[{ text: '1' }], [], [{ text: '3' }]] }] }],
    },
    {
      meaning: 'a script link is plain text, a web link is kept, marks and breaks carried',
      doc: doc(para(text('x', [{ type: 'link', attrs: { href: 'javascript:alert(1)' } }]), { type: 'hardBreak' }, text('y', [{ type: 'bold' }, { type: 'code' }, { type: 'link', attrs: { href: 'https://e.org/' } }]))),
      blocks: [{ type: 'paragraph', runs: [{ text: 'x' }, { text: '', break: true }, { text: 'y', bold: true, code: true, link: 'https://e.org/' }], quote: false, callout: null }],
    },
    {
      meaning: 'an image is its alt and src; code joins its texts; a rule; an unknown node its runs',
      doc: doc(
        { type: 'image', attrs: { src: 'https://e.org/a.png', alt: 7 } },
        { type: 'codeBlock', attrs: { language: '' }, content: [text('a\n'), text('b\n')] },
        { type: 'horizontalRule' },
        { type: 'mystery', content: [text('m'), 3] },
        para(),
      ),
      blocks: [
        { type: 'image', src: 'https://e.org/a.png', alt: '' },
        { type: 'code', text: 'a\nb\n', language: null },
        { type: 'rule' },
        plain('m'),
      ],
    },
  ];
  it.each(cases)('$meaning', ({ doc: d, blocks }) => {
    expect(blocksOfRichText(d)).toEqual(blocks);
  });
});

describe('docxPictureSize', () => {
  const cases = [
    { w: 1000, h: 2000, page: 'a4', size: { width: 360, height: 720 } },
    { w: 1920, h: 1080, page: 'a4', size: { width: 602, height: 339 } },
    { w: 1920, h: 1080, page: 'letter', size: { width: 624, height: 351 } },
    { w: 1920, h: 1080, page: undefined, size: { width: 624, height: 351 } },
    { w: 0, h: 50, page: 'a4', size: { width: 602, height: 376 } },
  ];
  it.each(cases)('$w × $h on $page', ({ w, h, page, size }) => {
    expect(docxPictureSize(w, h, page)).toEqual(size);
  });
});

// jsdom's Blob has no arrayBuffer().
const bytesOf = (blob) =>
  new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });

const wordXml = async (model, options) => {
  const blob = await guideToDocxBlob(model, options);
  const files = unzipSync(await bytesOf(blob));
  return { type: blob.type, document: strFromU8(files['word/document.xml']), numbering: strFromU8(files['word/numbering.xml']) };
};

const richStep = (index, body) => ({ index, title: `S${index}`, description: '', bodyRichtext: body, links: [], appLine: null, screenshotUrl: null });

describe('guideToDocxBlob', () => {
  it('gives every run of list items a numbering instance of its own, and escapes outside text', async () => {
    const ordered = (...words) => list('orderedList', ...words.map((w) => item(para(text(w)))));
    const model = {
      title: '<b>"Q&A"</b>',
      description: '',
      appsLine: null,
      steps: [richStep(1, doc(ordered('a', 'b', 'c'), para(text('between')), ordered('d'))), richStep(2, doc(ordered('e')))],
    };
    const { type, document, numbering } = await wordXml(model, { pageSize: 'a4' });
    expect(type).toBe('application/vnd.openxmlformats-officedocument.wordprocessingml.document');
    const numIds = [...document.matchAll(/<w:numId w:val="(\d+)"\/>/g)].map((m) => m[1]);
    expect(numIds).toHaveLength(5);
    expect(new Set(numIds.slice(0, 3)).size).toBe(1);
    expect(new Set([numIds[0], numIds[3], numIds[4]]).size).toBe(3);
    // Each instance is a concrete list of the one abstract "travoline-ordered" definition.
    for (const id of new Set(numIds)) expect(numbering).toContain(`<w:num w:numId="${id}">`);
    expect(numbering.match(/<w:lvlText w:val="%\d\."\/>/g)).toHaveLength(5);
    expect(document).toContain('&lt;b&gt;&quot;Q&amp;A&quot;&lt;/b&gt;');
    expect(document).toContain('w:w="11906" w:h="16838"');
  });

  it('falls back to the trimmed description and links each link', async () => {
    const step = { ...richStep(1, null), description: '  plain words ', links: [{ label: 'Docs', url: 'https://e.org/d' }] };
    const { document } = await wordXml({ title: 'T', description: ' about ', appsLine: { text: 'Recorded in A.' }, steps: [step] }, {});
    expect(document).toContain('>plain words<');
    expect(document).toContain('>about<');
    expect(document).toContain('<w:hyperlink');
    expect(document).toContain('>Docs<');
    // The library's own page when none is asked for.
    expect(document).toMatch(/<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/);
  });
});
