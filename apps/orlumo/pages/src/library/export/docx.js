// The Word document: the guide's steps with their rich text carried over as Word paragraphs,
// lists, callouts, quotes, code, tables and rules, and each step's picture.
import {
  AlignmentType,
  BorderStyle,
  Document,
  ExternalHyperlink,
  HeadingLevel,
  ImageRun,
  LevelFormat,
  Packer,
  Paragraph,
  ShadingType,
  Table,
  TableCell,
  TableRow,
  TextRun,
  WidthType,
} from 'docx';
import { safeLinkUrl } from './model.js';
import { stepPngOf } from './step-image.js';

const PAGES = {
  a4: { width: 11906, height: 16838, picture: 602 },
  letter: { width: 12240, height: 15840, picture: 624 },
};
const DEFAULT_PICTURE_WIDTH = 624;
const PICTURE_MAX_HEIGHT = 720;
const MISSING_RATIO = 10 / 16;
const MARGIN = 1440;
const CODE_FONT = 'Consolas';
const NUMBERING = 'travoline-ordered';
const DEEPEST = 4;
const CALLOUTS = {
  info: { border: '3D7FF2', fill: 'EEF3FE' },
  tip: { border: '1F9D6B', fill: 'ECF8F3' },
  warning: { border: 'D08A00', fill: 'FDF5E6' },
};
const QUOTE_BORDER = 'BFBFBF';
const SOFT_FILL = 'F4F4F5';
const RULE_BORDER = 'D4D4D8';
const HEADINGS = [
  HeadingLevel.HEADING_1,
  HeadingLevel.HEADING_2,
  HeadingLevel.HEADING_3,
  HeadingLevel.HEADING_4,
  HeadingLevel.HEADING_5,
  HeadingLevel.HEADING_6,
];

const twips = (inches) => Math.floor(inches * 1440);

// ---- Rich text to blocks ----------------------------------------------------------------

const isNode = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const childrenOf = (node) => (Array.isArray(node.content) ? node.content.filter(isNode) : []);
const attrText = (node, name) => {
  const value = isNode(node.attrs) ? node.attrs[name] : undefined;
  return typeof value === 'string' ? value : '';
};
const LISTS = new Set(['bulletList', 'orderedList', 'taskList']);
const CALLOUT_KINDS = { info: 'info', infobox: 'info', tip: 'tip', warning: 'warning' };

function runsOf(node) {
  const runs = [];
  const walk = (n) => {
    if (n.type === 'text') {
      if (typeof n.text !== 'string' || n.text === '') return;
      const run = { text: n.text };
      for (const mark of Array.isArray(n.marks) ? n.marks.filter(isNode) : []) {
        if (mark.type === 'bold' || mark.type === 'italic' || mark.type === 'strike' || mark.type === 'code') run[mark.type] = true;
        if (mark.type === 'link') {
          const url = safeLinkUrl(attrText(mark, 'href'));
          if (url) run.link = url;
        }
      }
      runs.push(run);
    } else if (n.type === 'hardBreak') {
      runs.push({ text: '', break: true });
    } else {
      childrenOf(n).forEach(walk);
    }
  };
  walk(node);
  return runs;
}

const descendantText = (node) => {
  if (node.type === 'text') return typeof node.text === 'string' ? node.text : '';
  return childrenOf(node).map(descendantText).join('');
};

// A rich-text document -> the blocks the Word writer lays out.
export function blocksOfRichText(doc) {
  const blocks = [];
  if (!isNode(doc)) return blocks;

  const walk = (node, ctx) => {
    switch (node.type) {
      case 'doc':
      case 'infoboxGroup':
        childrenOf(node).forEach((child) => walk(child, ctx));
        return;
      case 'infobox': {
        const callout = CALLOUT_KINDS[attrText(node, 'variant').toLowerCase()] ?? 'info';
        const first = blocks.length;
        childrenOf(node).forEach((child) => walk(child, { ...ctx, callout }));
        const icon = attrText(node, 'icon');
        if (icon !== '' && blocks.length > first && blocks[first].type === 'paragraph') {
          blocks[first].runs.unshift({ text: `${icon} ` });
        }
        return;
      }
      case 'blockquote':
        childrenOf(node).forEach((child) => walk(child, { ...ctx, quote: true }));
        return;
      case 'heading': {
        const raw = isNode(node.attrs) ? node.attrs.level : undefined;
        const level = typeof raw === 'number' && Number.isFinite(raw) ? Math.min(6, Math.max(1, Math.round(raw))) : 1;
        blocks.push({ type: 'heading', level, runs: runsOf(node) });
        return;
      }
      case 'bulletList':
      case 'orderedList':
      case 'taskList':
        walkList(node, ctx);
        return;
      case 'codeBlock': {
        const language = attrText(node, 'language');
        blocks.push({ type: 'code', text: descendantText(node), language: language === '' ? null : language });
        return;
      }
      case 'horizontalRule':
        blocks.push({ type: 'rule' });
        return;
      case 'image':
        blocks.push({ type: 'image', src: attrText(node, 'src'), alt: attrText(node, 'alt') });
        return;
      case 'table': {
        const rows = [];
        for (const row of childrenOf(node)) {
          if (row.type !== 'tableRow') continue;
          const cells = childrenOf(row);
          if (!cells.length) continue;
          rows.push({ header: cells.every((c) => c.type === 'tableHeader'), cells: cells.map(runsOf) });
        }
        if (rows.length) blocks.push({ type: 'table', rows });
        return;
      }
      default: {
        const runs = runsOf(node);
        if (runs.length) blocks.push({ type: 'paragraph', runs, quote: ctx.quote, callout: ctx.callout });
      }
    }
  };

  const walkList = (list, ctx) => {
    const level = ctx.level + 1;
    const ordered = list.type === 'orderedList';
    for (const item of childrenOf(list)) {
      const checked = item.type === 'taskItem' ? (isNode(item.attrs) && item.attrs.checked === true) : null;
      const nested = [];
      const runs = [];
      for (const child of childrenOf(item)) {
        if (LISTS.has(child.type)) nested.push(child);
        else runs.push(...runsOf(child));
      }
      if (runs.length || !nested.length) blocks.push({ type: 'listItem', runs, ordered, level, checked });
      for (const inner of nested) walkList(inner, { ...ctx, level });
    }
  };

  walk(doc, { level: -1, quote: false, callout: null });
  return blocks;
}

// ---- Blocks to Word ---------------------------------------------------------------------

function wordRuns(runs, extra = {}) {
  return runs.map((run) => {
    if (run.break) return new TextRun({ break: 1 });
    const marks = {
      ...(run.bold || extra.bold ? { bold: true } : {}),
      ...(run.italic ? { italics: true } : {}),
      ...(run.strike ? { strike: true } : {}),
    };
    if (run.link) return new ExternalHyperlink({ link: run.link, children: [new TextRun({ text: run.text, style: 'Hyperlink', ...marks })] });
    return new TextRun({ text: run.text, ...marks, ...(run.code ? { font: CODE_FONT } : {}) });
  });
}

const listIndent = (level) => ({ left: twips(0.5 * (Math.min(level, DEEPEST) + 1)), hanging: twips(0.25) });

const singleBorder = (size, space, color) => ({ style: BorderStyle.SINGLE, size, space, color });

// Each run of list blocks gets a numbering instance of its own, so every list counts from 1.
function wordBlocks(blocks, lists) {
  const out = [];
  let inList = false;
  for (const block of blocks) {
    if (block.type === 'listItem' && !inList) lists.next += 1;
    inList = block.type === 'listItem';
    switch (block.type) {
      case 'heading':
        out.push(new Paragraph({ heading: HEADINGS[block.level - 1], children: wordRuns(block.runs) }));
        break;
      case 'paragraph': {
        const colours = block.callout ? CALLOUTS[block.callout] : null;
        if (colours) {
          out.push(
            new Paragraph({
              children: wordRuns(block.runs),
              border: { left: singleBorder(18, 12, colours.border) },
              shading: { type: ShadingType.CLEAR, color: 'auto', fill: colours.fill },
              spacing: { before: 120, after: 120 },
              indent: { left: twips(0.15) },
            }),
          );
        } else if (block.quote) {
          out.push(
            new Paragraph({
              children: wordRuns(block.runs),
              border: { left: singleBorder(12, 12, QUOTE_BORDER) },
              indent: { left: twips(0.25) },
              spacing: { before: 120, after: 120 },
            }),
          );
        } else {
          out.push(new Paragraph({ children: wordRuns(block.runs) }));
        }
        break;
      }
      case 'listItem': {
        const level = Math.min(block.level, DEEPEST);
        if (block.checked !== null) {
          const box = { text: block.checked ? '☑ ' : '☐ ' };
          out.push(new Paragraph({ children: wordRuns([box, ...block.runs]), indent: listIndent(level) }));
        } else if (block.ordered) {
          out.push(new Paragraph({ children: wordRuns(block.runs), numbering: { reference: NUMBERING, level, instance: lists.next } }));
        } else {
          out.push(new Paragraph({ children: wordRuns(block.runs), bullet: { level } }));
        }
        break;
      }
      case 'code': {
        const lines = block.text.replace(/\r?\n$/, '').split(/\r?\n/);
        lines.forEach((line, i) => {
          out.push(
            new Paragraph({
              children: [new TextRun({ text: line, font: CODE_FONT, size: 18 })],
              shading: { type: ShadingType.CLEAR, color: 'auto', fill: SOFT_FILL },
              spacing: { line: 240, before: i === 0 ? 120 : 0, after: i === lines.length - 1 ? 120 : 0 },
              indent: { left: twips(0.15) },
            }),
          );
        });
        break;
      }
      case 'table': {
        const columns = Math.max(...block.rows.map((r) => r.cells.length));
        const rows = block.rows.map(
          (row) =>
            new TableRow({
              tableHeader: row.header,
              children: Array.from({ length: columns }, (_, i) => {
                const runs = row.cells[i] ?? [];
                return new TableCell({
                  children: [new Paragraph({ children: wordRuns(runs, { bold: row.header }) })],
                  ...(row.header ? { shading: { type: ShadingType.CLEAR, color: 'auto', fill: SOFT_FILL } } : {}),
                });
              }),
            }),
        );
        out.push(new Table({ width: { size: 100, type: WidthType.PERCENTAGE }, rows }));
        out.push(new Paragraph({ children: [] }));
        break;
      }
      case 'rule':
        out.push(new Paragraph({ children: [], border: { bottom: singleBorder(6, 1, RULE_BORDER) }, spacing: { before: 200, after: 200 } }));
        break;
      case 'image':
        out.push(new Paragraph({ children: [new TextRun({ text: block.alt || block.src, italics: true })] }));
        break;
      default:
        break;
    }
  }
  return out;
}

const numberingConfig = () => ({
  reference: NUMBERING,
  levels: Array.from({ length: DEEPEST + 1 }, (_, level) => ({
    level,
    format: LevelFormat.DECIMAL,
    text: `%${level + 1}.`,
    alignment: AlignmentType.START,
    style: { paragraph: { indent: listIndent(level) } },
  })),
});

// The picture's size in the document's pixels: the page's picture width, at most 720 high.
export function docxPictureSize(width, height, pageSize) {
  const full = PAGES[pageSize]?.picture ?? DEFAULT_PICTURE_WIDTH;
  const ratio = width > 0 && height > 0 ? height / width : MISSING_RATIO;
  const h = full * ratio;
  return h <= PICTURE_MAX_HEIGHT ? { width: full, height: Math.round(h) } : { width: Math.round(PICTURE_MAX_HEIGHT / ratio), height: PICTURE_MAX_HEIGHT };
}

async function pictureParagraph(step, { zoom, pageSize }) {
  const png = await stepPngOf(step, { zoom });
  if (!png) return null;
  const size = docxPictureSize(png.width, png.height, pageSize);
  return new Paragraph({
    children: [
      new ImageRun({
        type: 'png',
        data: png.bytes,
        transformation: size,
        altText: { name: step.title, description: step.title, title: step.title },
      }),
    ],
    spacing: { before: 120, after: 240 },
  });
}

// model, { pageSize, zoom } -> the document as a Blob.
export async function guideToDocxBlob(model, options = {}) {
  const zoom = options.zoom === true;
  const page = PAGES[options.pageSize];
  const title = typeof model.title === 'string' ? model.title : '';
  const lists = { next: 0 };
  const children = [new Paragraph({ heading: HeadingLevel.TITLE, children: [new TextRun(title)] })];
  const description = typeof model.description === 'string' ? model.description.trim() : '';
  if (description) children.push(new Paragraph({ children: [new TextRun(description)], spacing: { after: 240 } }));
  if (model.appsLine) children.push(new Paragraph({ children: [new TextRun({ text: model.appsLine.text, italics: true })], spacing: { after: 240 } }));

  for (const step of model.steps) {
    if (step.appLine) children.push(new Paragraph({ children: [new TextRun({ text: step.appLine.text, bold: true })], spacing: { before: 360, after: 0 } }));
    children.push(
      new Paragraph({
        heading: HeadingLevel.HEADING_1,
        children: [new TextRun(`${step.index}. ${step.title.trim() || `Step ${step.index}`}`)],
        spacing: { before: 280, after: 120 },
      }),
    );
    let blocks = blocksOfRichText(step.bodyRichtext);
    if (!blocks.length && step.description.trim()) blocks = [{ type: 'paragraph', runs: [{ text: step.description.trim() }], quote: false, callout: null }];
    children.push(...wordBlocks(blocks, lists));
    for (const link of step.links) children.push(new Paragraph({ children: wordRuns([{ text: link.label, link: link.url }]) }));
    const picture = await pictureParagraph(step, { zoom, pageSize: options.pageSize });
    if (picture) children.push(picture);
  }

  const doc = new Document({
    title,
    numbering: { config: [numberingConfig()] },
    sections: [
      {
        properties: {
          page: {
            ...(page ? { size: { width: page.width, height: page.height } } : {}),
            margin: { top: MARGIN, right: MARGIN, bottom: MARGIN, left: MARGIN },
          },
        },
        children,
      },
    ],
  });
  return Packer.toBlob(doc);
}
