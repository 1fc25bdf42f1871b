// The PowerPoint slides: an optional title slide, then a slide a step with its badge, title,
// text (on the slide or in the speaker notes) and picture. The geometry is worked out first, in
// inches, so it can be checked without the library.
import PptxGenJS from 'pptxgenjs';
import { stepPngOf } from './step-image.js';

export const SLIDES = {
  wide: { layout: 'LAYOUT_WIDE', width: 13.333, height: 7.5 },
  standard: { layout: 'LAYOUT_4x3', width: 10, height: 7.5 },
};
const MARGIN = 0.5;
const BADGE = 0.46;
// The margin, the badge and a gap of 0.15.
const COLUMN = 1.11;
const FONT = 'Arial';
const TITLE_COLOUR = '1A1A18';
const BODY_COLOUR = '555555';
const ACCENT = '0F766E';

const stepTitle = (step) => step.title.trim() || `Step ${step.index}`;

// The step's words for the slide or the notes: its description, then a line a link.
export function slideText(step) {
  const parts = [step.description.trim(), ...step.links.map((link) => `${link.label}: ${link.url}`)];
  return parts.filter((p) => p !== '').join('\n');
}

// The boxes of a step's slide, in inches. `picture` is the PNG's { width, height } or null.
export function stepSlideLayout(step, { size = 'wide', descriptionIn = 'notes', picture = null } = {}) {
  const slide = SLIDES[size] ?? SLIDES.wide;
  const columnW = slide.width - COLUMN - MARGIN;
  const boxes = {};
  let y = 0.4;
  if (step.appLine) {
    boxes.appLine = { text: step.appLine.text, x: COLUMN, y, w: columnW, h: 0.35 };
    y += 0.35;
  }
  boxes.badge = { text: String(step.index), x: MARGIN, y: y + 0.05, w: BADGE, h: BADGE };
  boxes.title = { text: stepTitle(step), x: COLUMN, y, w: columnW, h: 0.56 };
  y += 0.75;
  const text = slideText(step);
  if (text !== '' && (descriptionIn === 'slide' || !picture)) {
    boxes.text = { text, x: COLUMN, y, w: columnW, h: picture ? 0.8 : slide.height - y - MARGIN };
    if (picture) y += 0.9;
  } else if (text !== '') {
    boxes.notes = text;
  }
  if (picture) {
    const roomW = slide.width - 2 * MARGIN;
    const roomH = slide.height - y - MARGIN;
    const aspect = picture.width > 0 && picture.height > 0 ? picture.width / picture.height : 16 / 10;
    let w = roomW;
    let h = roomW / aspect;
    if (h > roomH) {
      h = roomH;
      w = roomH * aspect;
    }
    boxes.picture = { x: (slide.width - w) / 2, y, w, h, room: { w: roomW, h: roomH } };
  }
  return boxes;
}

export const slideCount = (model, titleSlide) => model.steps.length + (titleSlide ? 1 : 0);

function base64Of(bytes) {
  let text = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) text += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(text);
}

const box = ({ x, y, w, h }) => ({ x, y, w, h });

// model, { size, descriptionIn, titleSlide, zoom, onProgress } -> { bytes, slides }.
export async function guideToPptx(model, options = {}) {
  const onProgress = typeof options.onProgress === 'function' ? options.onProgress : () => {};
  const size = SLIDES[options.size] ? options.size : 'wide';
  const slide = SLIDES[size];
  const zoom = options.zoom === true;
  const title = typeof model.title === 'string' ? model.title : '';
  const pptx = new PptxGenJS();
  pptx.layout = slide.layout;
  pptx.title = title;
  pptx.theme = { headFontFace: FONT, bodyFontFace: FONT };

  if (options.titleSlide) {
    const first = pptx.addSlide();
    first.addText(title, { x: 1.0, y: 2.4, w: slide.width - 2.0, h: 1.3, fontSize: 36, bold: true, color: TITLE_COLOUR, valign: 'bottom' });
    const under = [typeof model.description === 'string' ? model.description.trim() : '', model.appsLine?.text ?? '']
      .filter((t) => t !== '')
      .join('\n');
    if (under) first.addText(under, { x: 1.0, y: 3.9, w: slide.width - 2.0, h: 1.4, fontSize: 16, color: BODY_COLOUR, valign: 'top' });
  }

  const steps = model.steps.length;
  for (const [i, step] of model.steps.entries()) {
    const png = await stepPngOf(step, { zoom });
    const boxes = stepSlideLayout(step, { size, descriptionIn: options.descriptionIn, picture: png && { width: png.width, height: png.height } });
    const s = pptx.addSlide();
    if (boxes.appLine) s.addText(boxes.appLine.text, { ...box(boxes.appLine), fontSize: 12, bold: true, color: ACCENT });
    s.addText(boxes.badge.text, {
      ...box(boxes.badge),
      shape: pptx.ShapeType.ellipse,
      fill: { color: ACCENT },
      color: 'FFFFFF',
      bold: true,
      fontSize: 14,
      align: 'center',
      valign: 'middle',
    });
    s.addText(boxes.title.text, { ...box(boxes.title), fontSize: 22, bold: true, color: TITLE_COLOUR, valign: 'middle' });
    if (boxes.text) s.addText(boxes.text.text, { ...box(boxes.text), fontSize: 14, color: BODY_COLOUR, valign: 'top' });
    if (boxes.notes) s.addNotes(boxes.notes);
    if (boxes.picture) s.addImage({ data: `data:image/png;base64,${base64Of(png.bytes)}`, ...box(boxes.picture) });
    onProgress((i + 1) / steps);
  }
  const bytes = await pptx.write({ outputType: 'uint8array' });
  return { bytes, slides: slideCount(model, options.titleSlide) };
}
