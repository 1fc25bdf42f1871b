// Outside text split into the pieces the card builds as nodes: the app's icon before the first
// standalone mention of its name, and quoted names in bold. Never HTML.

const WORD = /[\p{L}\p{N}]/u;

function codePointBefore(text, at) {
  if (at <= 0) return '';
  const low = text.charCodeAt(at - 1);
  const start = at >= 2 && low >= 0xdc00 && low <= 0xdfff ? at - 2 : at - 1;
  return String.fromCodePoint(text.codePointAt(start));
}
const codePointAt = (text, at) => (at < text.length ? String.fromCodePoint(text.codePointAt(at)) : '');

// Where `name` first occurs with no letter or digit right before or after it; -1 when nowhere.
export function standaloneAt(text, name) {
  if (!text || !name) return -1;
  for (let at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
    if (!WORD.test(codePointBefore(text, at)) && !WORD.test(codePointAt(text, at + name.length))) return at;
  }
  return -1;
}

// [{ text }] with { icon: true } inserted before the app's first standalone name.
export function withIcon(text, app, icon) {
  const at = icon ? standaloneAt(text, app) : -1;
  if (at < 0) return [{ text }];
  return [{ text: text.slice(0, at) }, { icon: true }, { text: text.slice(at) }].filter((p) => p.icon || p.text);
}

// «…», “…”, „…“ and "…", the marks kept plain around the bold name.
const QUOTED = /(«\s?)([^»]+?)(\s?»)|(„)([^“”]+)(“)|(“)([^”]+)(”)|(")([^"]+)(")/gu;

// [{ text, bold }] with every quoted name bold.
export function withBoldQuotes(text) {
  const out = [];
  let last = 0;
  for (const m of text.matchAll(QUOTED)) {
    const groups = m.slice(1);
    const i = groups.findIndex((g) => g !== undefined);
    const [open, name, close] = groups.slice(i, i + 3);
    out.push({ text: text.slice(last, m.index) + open, bold: false }, { text: name, bold: true });
    last = m.index + m[0].length - close.length;
  }
  out.push({ text: text.slice(last), bold: false });
  return out.filter((p) => p.text);
}
