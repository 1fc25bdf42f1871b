// What the export dialog offers: the formats in their order, the one set of choices every
// format shares, and the sizes and lengths it writes out. Pure: words are passed in.

// `label`: fixed text, or the word under `labelKey`; `line`: the word under `lineKey`.
export const FORMATS = [
  { id: 'pdf', label: 'PDF', lineKey: 'orlumoExport.pdfLine' },
  { id: 'word', label: 'Word', lineKey: 'orlumoExport.wordLine' },
  { id: 'powerPoint', label: 'PowerPoint', lineKey: 'orlumoExport.slidesFormatLine' },
  { id: 'markdown', label: 'Markdown', lineKey: 'orlumoExport.markdownFormatLine' },
  { id: 'webPage', labelKey: 'orlumoExport.webPage', lineKey: 'orlumoExport.webPageLine' },
  { id: 'gif', labelKey: 'orlumoExport.gif', lineKey: 'orlumoExport.gifLine' },
  { id: 'video', labelKey: 'orlumoExport.video', lineKey: 'orlumoExport.videoLine' },
  { id: 'pqz', labelKey: 'orlumoExport.orlumoFile', lineKey: 'orlumoExport.orlumoFileFormatLine' },
];

export const formatLabel = ({ t }, format) => format.label ?? t(format.labelKey);

export const isAnimated = (format) => format === 'gif' || format === 'video';

export const DEFAULT_CHOICES = Object.freeze({
  pageSize: 'a4',
  layout: 'perStep',
  quality: 'recorded',
  cover: true,
  contents: true,
  marks: true,
  zoom: false,
  logo: null,
  slideSize: 'wide',
  descriptionIn: 'notes',
  titleSlide: true,
  stepMs: 4000,
  gifSize: 640,
  videoSize: 1920,
  playZoom: true,
  titles: true,
});

export const STEP_TIMES = [2000, 4000, 6000, 8000];
export const ANIMATED_SIZES = { gif: [480, 640, 960], video: [1920, 1280] };

const even = (x) => Math.max(2, Math.round(x / 2) * 2);

// The picture size a GIF or video of `size` is offered as, for frames of `aspect`:
// "640 × 400".
export function outputSize(aspect, size) {
  const [w, h] = aspect >= 1 ? [even(size), even(size / aspect)] : [even(size * aspect), even(size)];
  return `${w} \u00d7 ${h}`;
}

// "999 KB", "1.2 MB", "12 MB"; a decimal comma in every language but English.
export function fileSize(bytes, language) {
  const n = Math.max(0, Number(bytes) || 0);
  if (n < 1_000_000) return `${Math.max(1, Math.round(n / 1000))} KB`;
  const mb = n / 1_000_000;
  const shown = mb < 10 ? mb.toFixed(1) : String(Math.round(mb));
  return `${language === 'en' ? shown : shown.replace('.', ',')} MB`;
}

// "About 8 seconds long, saved as a GIF.": the pictures times the time per step.
export function lengthNote({ t, tn }, { format, pictures, stepMs }) {
  const seconds = Math.round((Math.max(0, Number(pictures) || 0) * stepMs) / 1000);
  return t('orlumoExport.length', { length: tn('orlumoExport.seconds', seconds), as: format === 'video' ? 'MP4' : t('orlumoExport.gifAs') });
}

export const LOGO_TYPES = ['image/png', 'image/jpeg'];

// A picked logo file as { bytes, type, name }; null for another type or a file that cannot be read.
export async function pickedLogo(file) {
  if (!file || !LOGO_TYPES.includes(file.type)) return null;
  try {
    return { bytes: new Uint8Array(await file.arrayBuffer()), type: file.type, name: String(file.name ?? '') };
  } catch {
    return null;
  }
}

// The words of a done export: its name, the maker's detail and the size.
export const doneLine = (words, saved, detail) =>
  [String(saved?.name ?? ''), detail, fileSize(saved?.bytes, words.language)].filter((part) => part).join(', ');
