// The keys of a key step, from its title as any of the five languages words it ("Press ⌘⇧T",
// "Drücke Ctrl+Shift+T"): a guide may have been recorded in another language than the one shown.
import en from '../../../../../libs/recorder-core/src/recorder_core/words/catalogs/en/steps.json';
import de from '../../../../../libs/recorder-core/src/recorder_core/words/catalogs/de/steps.json';
import fr from '../../../../../libs/recorder-core/src/recorder_core/words/catalogs/fr/steps.json';
import es from '../../../../../libs/recorder-core/src/recorder_core/words/catalogs/es/steps.json';
import it from '../../../../../libs/recorder-core/src/recorder_core/words/catalogs/it/steps.json';

const MODIFIERS = new Set(['⌃', '⌥', '⇧', '⌘']);

// What each language puts before the keys, longest first so no prefix of another wins.
export const PRESS_WORDS = [en, de, fr, es, it]
  .map((catalog) => catalog['steps.press'].split('{keys}')[0])
  .sort((a, b) => b.length - a.length);

export function keyCaps(title) {
  if (typeof title !== 'string') return [];
  const words = PRESS_WORDS.find((w) => title.startsWith(w));
  if (words === undefined) return [];
  const keys = title.slice(words.length).trim();
  if (keys === '') return [];
  const parts = keys.split('+').map((k) => k.trim()).filter((k) => k !== '');
  if (parts.length >= 2) return parts;
  const glyphs = Array.from(keys);
  const caps = [];
  let i = 0;
  while (i < glyphs.length && MODIFIERS.has(glyphs[i])) caps.push(glyphs[i++]);
  const rest = glyphs.slice(i).join('');
  if (rest !== '') caps.push(rest);
  return caps;
}
