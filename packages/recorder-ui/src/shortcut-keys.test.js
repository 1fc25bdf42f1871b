import { describe, expect, it } from 'vitest';
import { classify, heldCaps, keyCaps, keyName, keysLine, stepTitleCaps } from './shortcut-keys.js';
import { createWords } from './words.js';
import osWords from '../../../libs/recorder-core/src/recorder_core/os_words/os-words.json';

const words = createWords({
  language: 'en',
  catalogs: { en: { 'shortcuts.space': 'Space' }, de: { 'shortcuts.space': 'Leertaste' } },
  osWords,
  ownOs: {},
});
const german = createWords({
  language: 'de',
  catalogs: { en: { 'shortcuts.space': 'Space' }, de: { 'shortcuts.space': 'Leertaste' } },
  osWords,
  ownOs: {},
});
// Words whose system joins shown keys with a plus and spells them out.
const spelled = {
  t: words.t,
  osWord: (name) =>
    ({ 'keys.Ctrl': 'Ctrl', 'keys.Alt': 'Alt', 'keys.Shift': 'Shift', 'keys.Cmd': 'Win', keysJoin: '+' })[name],
};

describe('key names of event codes', () => {
  it.each([
    ['KeyA', 'A'],
    ['KeyZ', 'Z'],
    ['Digit0', '0'],
    ['Digit9', '9'],
    ['F1', 'F1'],
    ['F20', 'F20'],
    ['F21', null],
    ['F0', null],
    ['Space', 'Space'],
    ['ArrowLeft', 'ArrowLeft'],
    ['Minus', 'Minus'],
    ['Backquote', 'Backquote'],
    ['BracketRight', 'BracketRight'],
    ['Enter', null],
    ['Tab', null],
    ['Numpad1', null],
    ['IntlBackslash', null],
    ['Keya', null],
    [undefined, null],
  ])('%s', (code, want) => expect(keyName(code)).toBe(want));
});

const key = (code, held = {}, name = 'x') => ({ code, key: name, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...held });

describe('a key-down read as a chord', () => {
  it.each([
    ['Control itself is held', key('ControlLeft', { ctrlKey: true }, 'Control'), { kind: 'held' }],
    ['Meta itself is held', key('MetaRight', { metaKey: true }, 'Meta'), { kind: 'held' }],
    ['Shift itself, with Alt down', key('ShiftLeft', { shiftKey: true, altKey: true }, 'Shift'), { kind: 'held' }],
    ['a key with no name', key('Enter', { ctrlKey: true }), { kind: 'other' }],
    ['a letter alone', key('KeyK'), { kind: 'bare' }],
    ['Shift with a letter', key('KeyK', { shiftKey: true }), { kind: 'bare' }],
    ['Control, Option and a letter', key('KeyK', { ctrlKey: true, altKey: true }), { kind: 'keys', keys: 'Ctrl+Alt+K' }],
    ['every modifier in order', key('Digit5', { metaKey: true, shiftKey: true, altKey: true, ctrlKey: true }),
      { kind: 'keys', keys: 'Ctrl+Alt+Shift+Cmd+5' }],
    ['Command and a punctuation key', key('BracketLeft', { metaKey: true }), { kind: 'keys', keys: 'Cmd+BracketLeft' }],
    ['Option and Space', key('Space', { altKey: true }, ' '), { kind: 'keys', keys: 'Alt+Space' }],
  ])('%s', (_meaning, event, want) => expect(classify(event)).toEqual(want));
});

describe('key caps of a key text', () => {
  it.each([
    ['Ctrl+Alt+Cmd+R', ['⌃', '⌥', '⌘', 'R']],
    ['Cmd+Shift+Alt+Ctrl+K', ['⌃', '⌥', '⇧', '⌘', 'K']],
    ['Cmd+S', ['⌘', 'S']],
    ['Alt+Space', ['⌥', 'Space']],
    ['Ctrl+ArrowUp', ['⌃', '↑']],
    ['Ctrl+ArrowDown', ['⌃', '↓']],
    ['Ctrl+ArrowLeft', ['⌃', '←']],
    ['Ctrl+ArrowRight', ['⌃', '→']],
    ['Ctrl+Minus', ['⌃', '-']],
    ['Ctrl+Equal', ['⌃', '=']],
    ['Ctrl+Comma', ['⌃', ',']],
    ['Ctrl+Period', ['⌃', '.']],
    ['Ctrl+Slash', ['⌃', '/']],
    ['Ctrl+Semicolon', ['⌃', ';']],
    ['Ctrl+Quote', ['⌃', "'"]],
    ['Ctrl+BracketLeft', ['⌃', '[']],
    ['Ctrl+BracketRight', ['⌃', ']']],
    ['Ctrl+Backslash', ['⌃', '\\']],
    ['Ctrl+Backquote', ['⌃', '`']],
    ['Ctrl+F12', ['⌃', 'F12']],
    ['super+alt+ctrl+r', ['⌃', '⌥', '⌘', 'r']],
    ['Control+Option+Command+P', ['⌃', '⌥', '⌘', 'P']],
    ['', []],
  ])('%s', (text, want) => expect(keyCaps(text, words)).toEqual(want));

  it('words Space in the page\u2019s language and joins caps as the system does', () => {
    expect(keyCaps('Alt+Space', german)).toEqual(['⌥', 'Leertaste']);
    expect(keysLine(keyCaps('Cmd+S', words), words)).toBe('⌘S');
    expect(keysLine(keyCaps('Cmd+Shift+S', spelled), spelled)).toBe('Shift+Win+S');
  });

  it('shows the held modifiers of an event in order', () => {
    expect(heldCaps(key('KeyK', { metaKey: true, ctrlKey: true }), words)).toEqual(['⌃', '⌘']);
    expect(heldCaps(key('AltLeft', { altKey: true, shiftKey: true }, 'Alt'), words)).toEqual(['⌥', '⇧']);
    expect(heldCaps(key('KeyK'), words)).toEqual([]);
  });
});

describe('key caps of a key-press step\u2019s title', () => {
  it.each([
    ['English glyphs', 'Press ⌘⇧T', ['⌘', '⇧', 'T']],
    ['English, joined by plus', 'Press Ctrl+Shift+S', ['Ctrl', 'Shift', 'S']],
    ['English, the Command glyph and C', 'Press ⌘C', ['⌘', 'C']],
    ['German', 'Drücke Ctrl+Shift+T', ['Ctrl', 'Shift', 'T']],
    ['French', 'Appuie sur ⌥Return', ['⌥', 'Return']],
    ['Spanish', 'Pulsa ⌃⌘Space', ['⌃', '⌘', 'Space']],
    ['Italian', 'Premi Esc', ['Esc']],
    ['a plus alone is a key', 'Press +', ['+']],
    ['a plus with one part is one cap', 'Press A+', ['A+']],
    ['a glyph alone is a cap', 'Press ⌘', ['⌘']],
    ['glyphs peeled while more than one is left', 'Press ⌘⌘', ['⌘', '⌘']],
    ['nothing after the words', 'Press ', []],
    ['no known words', 'Click Save', []],
    ['the words run on', 'Pressing on', []],
    ['no title', undefined, []],
  ])('%s', (_meaning, title, want) => expect(stepTitleCaps(title)).toEqual(want));
});
