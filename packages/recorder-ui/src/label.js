import { h, Fragment } from 'preact';

// Quotation-mark pairs of the five languages: the quoted part is shown in bold, the marks stay
// plain text around it. The last two pairs may hold a no-break space inside their marks.
const PAIRS = [
  ['"', '"', false],
  ['\u201E', '\u201C', false],
  ['\u201C', '\u201D', true],
  ['\u00AB', '\u00BB', true],
];
const NBSP = '\u00A0';

// The text as parts, each { text, bold }.
export function labelParts(text) {
  const parts = [];
  let plain = '';
  let i = 0;
  while (i < text.length) {
    let found = null;
    for (const [open, close, spaced] of PAIRS) {
      if (text[i] !== open) continue;
      let start = i + 1;
      let opening = open;
      if (spaced && text[start] === NBSP) {
        opening += NBSP;
        start += 1;
      }
      const end = text.indexOf(close, start);
      if (end < 0) continue;
      let stop = end;
      let closing = close;
      if (spaced && stop > start && text[stop - 1] === NBSP) {
        stop -= 1;
        closing = NBSP + close;
      }
      if (stop <= start) continue;
      found = { opening, inner: text.slice(start, stop), closing, next: end + 1 };
      break;
    }
    if (!found) {
      plain += text[i];
      i += 1;
      continue;
    }
    parts.push({ text: plain + found.opening, bold: false });
    parts.push({ text: found.inner, bold: true });
    plain = found.closing;
    i = found.next;
  }
  if (plain) parts.push({ text: plain, bold: false });
  return parts.filter((p) => p.text !== '');
}

// The label rule: text nodes and <strong> only, whatever the text holds.
export function Label({ text }) {
  return h(
    Fragment,
    null,
    labelParts(text ?? '').map((p, i) => (p.bold ? h('strong', { key: i }, p.text) : p.text)),
  );
}
