// The PDF document: a layout stage that places every item with measured heights, then a drawing
// stage that paints the pages with jsPDF in its standard Helvetica (no font is embedded).
import { jsPDF } from 'jspdf';
import { canvasBytes, dropCanvas, loadStepBitmap, renderStepPicture, zoomCrop } from './step-image.js';

const PAGE_SIZES = { a4: [595.28, 841.89], letter: [612, 792] };
const MARGIN = 40;
const SIZES = { title: 26, heading: 14, 'contents-title': 14 };
const TEXT_SIZE = 10.5;
const BOLD = new Set(['title', 'heading', 'contents-title']);
const ITEM_GAP = 6;
const GROUP_GAP = 18;
const CONTENTS_INDENT = 36;
const LOGO_RESERVE = 30;
const PICTURE_CAP = 0.7;
const MISSING_RATIO = 10 / 16;
const SMALLER = { maxSide: 1600, quality: 0.82 };
const LINK_RGB = [15, 118, 110];
const LINE_FACTOR = 1.15;

export const sizeOf = (type) => SIZES[type] ?? TEXT_SIZE;

const stepHeading = (step) => `${step.index}. ${step.title.trim() || `Step ${step.index}`}`;

// A picture box of the picture's own aspect, at most the content width wide and 0.7 of the
// usable height high.
export function pictureBox(width, height, contentW, usableH) {
  const ratio = width > 0 && height > 0 ? height / width : MISSING_RATIO;
  const h = contentW * ratio;
  const cap = PICTURE_CAP * usableH;
  return h > cap ? { w: cap / ratio, h: cap } : { w: contentW, h };
}

function flowOf(top, bottom) {
  const flow = {
    pages: [[]],
    y: top,
    get page() {
      return this.pages[this.pages.length - 1];
    },
    newPage() {
      this.pages.push([]);
      this.y = top;
    },
  };

  const placeText = (item) => {
    const lineH = item.lines.length ? item.h / item.lines.length : 0;
    let lines = item.lines;
    if (!lines.length) return;
    while (lines.length) {
      let fit = Math.floor((bottom - flow.y) / lineH);
      if (fit <= 0) {
        if (flow.page.length) {
          flow.newPage();
          continue;
        }
        fit = 1;
      }
      const piece = lines.slice(0, fit);
      lines = lines.slice(fit);
      flow.page.push({ ...item, text: piece.join('\n'), lines: piece, y: flow.y, h: piece.length * lineH });
      flow.y += piece.length * lineH;
      if (lines.length) flow.newPage();
    }
  };

  // A picture is never cut by the bottom margin: on a page that holds something already, one
  // that would pass it starts the next page.
  const placeImage = (item) => {
    if (flow.page.length && flow.y + item.h > bottom) flow.newPage();
    flow.page.push({ ...item, y: flow.y });
    flow.y += item.h;
  };

  flow.place = (group, breakBefore = false) => {
    if (!group || !group.length) return flow.pages.length - 1;
    const height = group.reduce((sum, item) => sum + item.h, 0) + ITEM_GAP * (group.length - 1);
    if (flow.page.length && (breakBefore || flow.y + height > bottom)) flow.newPage();
    const index = flow.pages.length - 1;
    group.forEach((item, i) => {
      if (i > 0) flow.y += ITEM_GAP;
      if (item.type === 'image') placeImage(item);
      else placeText(item);
    });
    flow.y += GROUP_GAP;
    return index;
  };
  return flow;
}

// model, options -> { pageW, pageH, pages, cover }. `measureText(text, width, type)` answers
// { lines, height }; `imageBox(width, height, contentW)` answers { w, h }.
export function layoutPages(model, options) {
  const {
    pageW,
    pageH,
    margin = MARGIN,
    measureText,
    imageBox,
    headerReserve = 0,
    perStep = false,
    cover = false,
    contents = false,
    contentsTitle = 'Contents',
    zoom = false,
  } = options;
  const x = margin;
  const contentW = pageW - 2 * margin;
  const top = margin + headerReserve;
  const bottom = pageH - margin;

  const textItem = (type, text, extra = {}) => {
    const w = extra.w ?? contentW;
    const { lines, height } = measureText(text, w, type);
    return { type, text, lines, x, y: 0, w, h: height, ...extra };
  };

  const title = typeof model.title === 'string' ? model.title.trim() : '';
  const headingGroup = (type) => {
    if (!title) return null;
    const group = [textItem(type, title)];
    if (model.description?.trim()) group.push(textItem('text', model.description));
    if (model.appsLine) group.push(textItem('text', model.appsLine.text));
    return group;
  };

  const stepGroup = (step) => {
    const meta = { stepIndex: step.index };
    const group = [];
    if (step.appLine) group.push(textItem('text', step.appLine.text, meta));
    group.push(textItem('heading', stepHeading(step), meta));
    if (step.description?.trim()) group.push(textItem('text', step.description, meta));
    for (const link of step.links ?? []) group.push(textItem('link', link.label, { ...meta, url: link.url }));
    if (step.screenshotUrl) {
      let { screenshotW: w, screenshotH: h } = step;
      if (zoom && w > 0 && h > 0) ({ w, h } = zoomCrop(step, w, h, true));
      const box = imageBox(w, h, contentW);
      group.push({ type: 'image', text: '', lines: [], x, y: 0, w: box.w, h: box.h, ...meta });
    }
    return group;
  };

  const stepsFlow = flowOf(top, bottom);
  if (!cover && !contents) stepsFlow.place(headingGroup('heading'));
  const stepPlaces = model.steps.map((step) => stepsFlow.place(stepGroup(step), perStep));

  let coverPage = null;
  if (cover) {
    const coverFlow = flowOf(pageH / 3, bottom);
    coverFlow.place(headingGroup('title'));
    coverPage = coverFlow.pages[0];
  }

  let contentsPages = [];
  if (contents) {
    const contentsFlow = (pageOf) => {
      const flow = flowOf(top, bottom);
      if (!cover) flow.place(headingGroup('heading'));
      flow.place([
        textItem('contents-title', contentsTitle),
        ...model.steps.map((step, i) =>
          textItem('contents', stepHeading(step), { w: contentW - CONTENTS_INDENT, stepIndex: step.index, page: pageOf(i) }),
        ),
      ]);
      return flow.pages;
    };
    const counted = contentsFlow(() => 0).length;
    contentsPages = contentsFlow((i) => stepPlaces[i] + (cover ? 1 : 0) + counted + 1);
  }

  return { pageW, pageH, pages: [...(coverPage ? [coverPage] : []), ...contentsPages, ...stepsFlow.pages], cover: !!coverPage };
}

// jsPDF's own wrapping and Helvetica metrics: layout needs no system font.
export function measureWith(doc) {
  return (text, width, type) => {
    const size = sizeOf(type);
    doc.setFont('helvetica', BOLD.has(type) ? 'bold' : 'normal');
    doc.setFontSize(size);
    const lines = text === '' ? [] : doc.splitTextToSize(text, width);
    return { lines, height: lines.length ? lines.length * size * LINE_FACTOR - size * 0.15 : 0 };
  };
}

async function logoOf(logo) {
  if (!logo?.bytes || (logo.type !== 'image/png' && logo.type !== 'image/jpeg')) return null;
  try {
    const bytes = logo.bytes instanceof Uint8Array ? logo.bytes : new Uint8Array(logo.bytes);
    const bitmap = await createImageBitmap(new Blob([bytes], { type: logo.type }));
    const aspect = bitmap.width / Math.max(1, bitmap.height);
    bitmap.close();
    return { bytes, format: logo.type === 'image/png' ? 'PNG' : 'JPEG', aspect };
  } catch {
    return null;
  }
}

// Each step's picture rendered and encoded in turn, its bitmap closed at once: only encoded
// bytes wait for their page.
async function encodedPictures(model, { smaller, zoom }, progress) {
  const pictured = model.steps.filter((s) => s.screenshotUrl);
  const encoded = new Map();
  let done = 0;
  for (const step of pictured) {
    const bitmap = await loadStepBitmap(step.screenshotUrl);
    if (bitmap) {
      try {
        const canvas = renderStepPicture(bitmap, step, { zoom, maxSide: smaller ? SMALLER.maxSide : undefined });
        bitmap.close();
        const bytes = await canvasBytes(canvas, smaller ? 'image/jpeg' : 'image/png', smaller ? SMALLER.quality : undefined);
        dropCanvas(canvas);
        if (bytes) encoded.set(step.index, { bytes, format: smaller ? 'JPEG' : 'PNG' });
      } catch (error) {
        bitmap.close();
        console.warn('[export] picture not rendered, drawing placeholder', step.screenshotUrl, error);
      }
    }
    done += 1;
    progress((done / pictured.length) * 0.8);
  }
  if (!pictured.length) progress(0.8);
  return encoded;
}

function drawPlaceholder(doc, item, step) {
  doc.setDrawColor(180);
  doc.setFillColor(245, 245, 245);
  doc.rect(item.x, item.y, item.w, item.h, 'FD');
  doc.setFont('helvetica', 'normal');
  doc.setFontSize(TEXT_SIZE);
  doc.setTextColor(120);
  const lines = doc.splitTextToSize(step ? step.title.trim() || `Step ${step.index}` : '', Math.max(1, item.w - 16));
  doc.text(lines, item.x + 8, item.y + item.h / 2 - ((lines.length - 1) * TEXT_SIZE) / 2);
  doc.setTextColor(0);
  doc.setDrawColor(0);
}

function drawItem(doc, item, { pageW, picture, step }) {
  if (item.type === 'image') {
    if (picture) {
      try {
        doc.addImage(picture.bytes, picture.format, item.x, item.y, item.w, item.h, undefined, 'FAST');
        return;
      } catch (error) {
        console.warn('[export] picture not placed, drawing placeholder', error);
      }
    }
    drawPlaceholder(doc, item, step);
    return;
  }
  const size = sizeOf(item.type);
  const bold = BOLD.has(item.type) || item.type === 'contents';
  doc.setFont('helvetica', bold ? 'bold' : 'normal');
  doc.setFontSize(size);
  doc.setTextColor(0);
  const first = item.y + size * 0.8;
  const lineH = item.lines.length ? item.h / item.lines.length : size * LINE_FACTOR;
  if (item.type === 'link') {
    doc.setTextColor(...LINK_RGB);
    item.lines.forEach((line, i) => {
      const baseline = first + i * lineH;
      doc.text(line, item.x, baseline);
      doc.link(item.x, baseline - size * 0.8, doc.getTextWidth(line), lineH, { url: item.url });
    });
  } else if (item.type === 'contents' && item.page > 0) {
    const [head, ...rest] = item.lines;
    doc.text(head, item.x, first);
    doc.link(item.x, item.y, doc.getTextWidth(head), lineH, { pageNumber: item.page });
    if (rest.length) doc.text(rest, item.x, first + lineH);
    const number = String(item.page);
    const numberW = doc.getTextWidth(number);
    doc.text(number, pageW - MARGIN, first, { align: 'right' });
    doc.link(pageW - MARGIN - numberW, item.y, numberW, lineH, { pageNumber: item.page });
  } else {
    doc.text(item.lines, item.x, first);
  }
  doc.setFont('helvetica', 'normal');
  doc.setTextColor(0);
}

function drawLogo(doc, logo, { onCover, pageW, pageH, firstItem }) {
  const widthCap = onCover ? pageW / 2 : pageW / 3;
  const heightCap = onCover ? 48 : 18;
  const w = Math.min(widthCap, heightCap * logo.aspect);
  const h = w / logo.aspect;
  const y = onCover ? (firstItem ? firstItem.y : pageH / 3) - 72 : MARGIN;
  doc.addImage(logo.bytes, logo.format, MARGIN, y, w, h);
}

// model, options -> { blob, pages }.
export async function guideToPdf(model, options = {}) {
  const onProgress = typeof options.onProgress === 'function' ? options.onProgress : () => {};
  const [pageW, pageH] = PAGE_SIZES[options.pageSize] ?? PAGE_SIZES.a4;
  const zoom = options.zoom === true;
  const smaller = options.quality === 'smaller';
  const doc = new jsPDF({ unit: 'pt', format: [pageW, pageH], orientation: pageW > pageH ? 'landscape' : 'portrait' });
  const logo = await logoOf(options.logo);
  const headerReserve = logo ? LOGO_RESERVE : 0;
  doc.setProperties({ title: typeof model.title === 'string' ? model.title : '' });

  const usableH = pageH - 2 * MARGIN - headerReserve;
  const layout = layoutPages(model, {
    pageW,
    pageH,
    margin: MARGIN,
    measureText: measureWith(doc),
    imageBox: (w, h, contentW) => pictureBox(w, h, contentW, usableH),
    headerReserve,
    perStep: options.layout === 'perStep',
    cover: options.cover === true,
    contents: options.contents === true,
    zoom,
  });

  const pictures = await encodedPictures(model, { smaller, zoom }, onProgress);
  const steps = new Map(model.steps.map((s) => [s.index, s]));
  layout.pages.forEach((items, i) => {
    if (i > 0) doc.addPage([pageW, pageH], pageW > pageH ? 'landscape' : 'portrait');
    const onCover = layout.cover && i === 0;
    if (logo) drawLogo(doc, logo, { onCover, pageW, pageH, firstItem: items[0] });
    for (const item of items) {
      drawItem(doc, item, { pageW, picture: pictures.get(item.stepIndex), step: steps.get(item.stepIndex) });
      if (item.type === 'image') pictures.delete(item.stepIndex);
    }
    onProgress(0.8 + ((i + 1) / layout.pages.length) * 0.2);
  });
  return { blob: doc.output('blob'), pages: layout.pages.length };
}
