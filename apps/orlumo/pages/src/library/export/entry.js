// The export writers, for the library page's dialog to load on demand; later writers add theirs.
export * from './model.js';
export * from './step-image.js';
export * from './pdf.js';
// The drawing library itself, so a benchmark can compare the writer with a bare use of it.
export { jsPDF } from 'jspdf';
