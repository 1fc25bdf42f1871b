// Key text on the pages: the key names of key events, a key-down event read as a new chord,
// key text shown as key caps, and the key caps of a key-press step's title.
import en from '../../../libs/recorder-core/src/recorder_core/words/catalogs/en/steps.json';
import de from '../../../libs/recorder-core/src/recorder_core/words/catalogs/de/steps.json';
import fr from '../../../libs/recorder-core/src/recorder_core/words/catalogs/fr/steps.json';
import es from '../../../libs/recorder-core/src/recorder_core/words/catalogs/es/steps.json';
import it from '../../../libs/recorder-core/src/recorder_core/words/catalogs/it/steps.json';

// The modifiers in the order key text writes them, with the event flag that holds each.
export const MODIFIERS = [
  ['Ctrl', 'ctrlKey'],
  ['Alt', 'altKey'],
  ['Shift', 'shiftKey'],
  ['Cmd', 'metaKey'],
];

const OWN_NAMES = new Set([
  'Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Minus', 'Equal', 'Comma', 'Period', 'Slash',
  'Semicolon', 'Quote', 'BracketLeft', 'BracketRight', 'Backslash', 'Backquote',
]);

// The key name of a key event's code, or null for a key a shortcut cannot hold.
export function keyName(code) {
  if (typeof code !== 'string') return null;
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  m = /^F([1-9]|1[0-9]|20)$/.exec(code);
  if (m) return code;
  return OWN_NAMES.has(code) ? code : null;
}

const HELD_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);

// A key-down event as a new chord: { kind: 'held' } for a modifier itself, 'other' for a key with
// no name, 'bare' without Control, Option or Command, else { kind: 'keys', keys: 'Ctrl+Alt+K' }.
export function classify(event) {
  if (HELD_KEYS.has(event.key)) return { kind: 'held' };
  const name = keyName(event.code);
  if (name === null) return { kind: 'other' };
  if (!event.ctrlKey && !event.altKey && !event.metaKey) return { kind: 'bare' };
  const held = MODIFIERS.filter(([, flag]) => event[flag]).map(([mod]) => mod);
  return { kind: 'keys', keys: [...held, name].join('+') };
}

const SHOWN_KEYS = {
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Minus: '-',
  Equal: '=',
  Comma: ',',
  Period: '.',
  Slash: '/',
  Semicolon: ';',
  Quote: "'",
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Backquote: '`',
};

// The other spellings of the modifiers that the program reads alike.
const SPELLINGS = {
  Ctrl: ['ctrl', 'control'],
  Alt: ['alt', 'option'],
  Shift: ['shift'],
  Cmd: ['cmd', 'command', 'super'],
};

// A modifier as the system shows it ("Cmd" is "⌘" on macOS).
export function glyphOf(mod, words) {
  return words.osWord(`keys.${mod}`) ?? mod;
}

// The key caps of a key text: the glyphs of its modifiers in Ctrl, Alt, Shift, Cmd order (the
// system words' "keys"), then its key. `words` is the pages' words module.
export function keyCaps(text, words) {
  if (typeof text !== 'string' || text === '') return [];
  const parts = text.split('+').map((p) => p.trim());
  const key = parts.pop();
  const mods = new Set(parts.map((p) => p.toLowerCase()));
  const caps = MODIFIERS.filter(([mod]) => SPELLINGS[mod].some((s) => mods.has(s))).map(([mod]) => glyphOf(mod, words));
  if (key === 'Space') caps.push(words.t('shortcuts.space'));
  else caps.push(SHOWN_KEYS[key] ?? key);
  return caps;
}

// The glyphs of the modifiers an event holds, in order.
export function heldCaps(event, words) {
  return MODIFIERS.filter(([, flag]) => event[flag]).map(([mod]) => glyphOf(mod, words));
}

// Caps on one line, joined as the system joins shown keys.
export function keysLine(caps, words) {
  return caps.join(words.osWord('keysJoin') ?? '');
}

const PEELED = new Set(['⌃', '⌥', '⇧', '⌘']);

// What each language's "Press {keys}" puts around the keys, in language order.
export const PRESS_WORDS = [en, de, fr, es, it]
  .map((catalog) => catalog['steps.press'].replace('{keys}', ''))
  .filter((w) => w !== '');

// The key caps of a key-press step's title in any of the five languages ("Press ⌘⇧T",
// "Drücke Ctrl+Shift+T"): a guide may be shown in another language than it was recorded in.
export function stepTitleCaps(title) {
  if (typeof title !== 'string') return [];
  const words = PRESS_WORDS.find((w) => title.startsWith(w));
  if (words === undefined) return [];
  const keys = title.slice(words.length).trim();
  if (keys === '') return [];
  if (keys.length > 1 && keys.includes('+')) {
    const parts = keys.split('+').map((k) => k.trim()).filter((k) => k !== '');
    if (parts.length >= 2) return parts;
  }
  const glyphs = Array.from(keys);
  const caps = [];
  while (glyphs.length > 1 && PEELED.has(glyphs[0])) caps.push(glyphs.shift());
  caps.push(glyphs.join(''));
  return caps;
}
