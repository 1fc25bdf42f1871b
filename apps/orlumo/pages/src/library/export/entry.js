// The export writers and their dispatch, in one module for the tests and benchmarks that drive
// them in a page (the dialog loads the dispatch, and the dispatch each writer, on demand).
export * from './model.js';
export * from './step-image.js';
export * from './pdf.js';
// The drawing library itself, so a benchmark can compare the writer with a bare use of it.
export { jsPDF } from 'jspdf';
export * from './docx.js';
export * from './pptx.js';
export * from './markdown-zip.js';
export * from './web-page.js';
// The Word, PowerPoint and zip libraries, for the same benchmark comparisons.
export { Document as DocxDocument, ImageRun as DocxImageRun, Packer as DocxPacker, Paragraph as DocxParagraph } from 'docx';
export { default as PptxGenJS } from 'pptxgenjs';
export { zipSync } from 'fflate';
export * from './slideshow.js';
export * from './gif.js';
// The video writer and its container library come only when a video is made.
export const loadMp4 = () => import('./mp4.js');
// The GIF library itself, for the benchmark's bare encode.
export { GIFEncoder, applyPalette, quantize } from 'gifenc';
export * from './formats.js';
export * from './make.js';
