// Word lookup for the pages: catalogs of full keys, plurals, placeholders, system words and the
// contractions a preposition makes with the word put after it. Pure: every input is passed in.

export const LANGUAGES = ['en', 'de', 'fr', 'es', 'it'];
export const PRODUCT = 'Travoline Orlumo';

// Pages run on macOS, so its row of system words is the one filled in.
const OS = 'macos';

const WHITE_SPACE = /^\p{White_Space}$/u;
const LOWERCASE = /^\p{Lowercase}$/u;

export function languageOrEnglish(language) {
  return LANGUAGES.includes(language) ? language : 'en';
}

// Upper-cases the first code point only; the rest stays as written.
export function capitalise(text) {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const one = String.fromCodePoint(first);
  return one.toUpperCase() + text.slice(one.length);
}

// Order by code point, as the native side orders bytes of UTF-8; plain < compares UTF-16 units.
export function compareCodePoints(a, b) {
  const x = Array.from(a);
  const y = Array.from(b);
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    const d = x[i].codePointAt(0) - y[i].codePointAt(0);
    if (d !== 0) return d;
  }
  return x.length - y.length;
}

function stringAt(value, path) {
  let v = value;
  for (const name of path) {
    if (v === null || typeof v !== 'object' || Array.isArray(v) || !Object.hasOwn(v, name)) return undefined;
    v = v[name];
  }
  return typeof v === 'string' ? v : undefined;
}

function pairsOf(values) {
  if (values == null) return [];
  if (Array.isArray(values)) return values;
  return Object.entries(values).map(([name, value]) => [name, String(value)]);
}

function contractsAfter(name) {
  return name === 'place' || name === 'object' || name.startsWith('os.');
}

// Start of the code point that ends just before `end`.
function codePointBefore(s, end) {
  const low = s.charCodeAt(end - 1);
  if (end >= 2 && low >= 0xdc00 && low <= 0xdfff) {
    const high = s.charCodeAt(end - 2);
    if (high >= 0xd800 && high <= 0xdbff) return end - 2;
  }
  return end - 1;
}

export function createWords({ language, catalogs = {}, osWords = {}, ownOs = {}, product = PRODUCT } = {}) {
  const lang = languageOrEnglish(language);
  const own = lang === 'en' ? undefined : ownOs[lang];
  const english = osWords;
  const ownCatalog = catalogs[lang] ?? {};
  const englishCatalog = catalogs.en ?? {};

  const contractions = [];
  const table = own?.contractions;
  if (lang !== 'en' && table && typeof table === 'object') {
    for (const [from, to] of Object.entries(table)) if (typeof to === 'string') contractions.push({ from, to });
    contractions.sort((a, b) => compareCodePoints(a.from, b.from));
  }

  function osWord(name) {
    const path = String(name).split('.');
    return stringAt(own, [OS, ...path]) ?? stringAt(english, [OS, ...path]);
  }

  function ownValue(name) {
    if (name === 'product') return product;
    if (name.startsWith('os.')) return osWord(name.slice(3));
    return undefined;
  }

  function appendContracted(r, v) {
    if (r === '' || r[r.length - 1] !== ' ' || lang === 'en') return r + v;
    const blank = r.length - 1;
    let start = blank;
    while (start > 0) {
      const prev = codePointBefore(r, start);
      if (WHITE_SPACE.test(String.fromCodePoint(r.codePointAt(prev)))) break;
      start = prev;
    }
    if (start === blank) return r + v;
    const word = r.slice(start, blank);
    const joined = `${word.toLowerCase()} ${v}`;
    for (const c of contractions) {
      if (!joined.startsWith(c.from)) continue;
      const first = word.codePointAt(0);
      const lower = LOWERCASE.test(String.fromCodePoint(first));
      return r.slice(0, start) + (lower ? c.to : capitalise(c.to)) + joined.slice(c.from.length);
    }
    return r + v;
  }

  function fill(text, values) {
    const args = pairsOf(values);
    let r = '';
    let rest = String(text);
    for (;;) {
      const open = rest.indexOf('{');
      if (open < 0) return r + rest;
      r += rest.slice(0, open);
      const close = rest.indexOf('}', open + 1);
      if (close < 0) return r + rest.slice(open);
      const name = rest.slice(open + 1, close);
      const arg = args.find(([n]) => n === name);
      const value = arg ? String(arg[1]) : ownValue(name);
      if (value === undefined) r += rest.slice(open, close + 1);
      else if (contractsAfter(name)) r = appendContracted(r, value);
      else r += value;
      rest = rest.slice(close + 1);
    }
  }

  function t(key, values) {
    if (Object.hasOwn(ownCatalog, key)) return fill(ownCatalog[key], values);
    if (Object.hasOwn(englishCatalog, key)) return fill(englishCatalog[key], values);
    return fill(key, values);
  }

  // Plural rule coded by hand: in French "one" covers 0 and 1, elsewhere only 1.
  function tn(key, count, values) {
    const one = lang === 'fr' ? count < 2 : count === 1;
    return t(`${key}_${one ? 'one' : 'other'}`, [['count', String(count)], ...pairsOf(values)]);
  }

  const lists = new Intl.ListFormat(lang, { style: 'long', type: 'conjunction' });
  function list(texts) {
    return lists.format(Array.from(texts, String));
  }

  return { language: lang, t, tn, list, osWord, fill };
}
