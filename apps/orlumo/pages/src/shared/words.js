import { createWords, languageOrEnglish } from '@travoline/recorder-ui/words';
import osWords from '../../../../../libs/recorder-core/src/recorder_core/os_words/os-words.json';
import de from '../../../../../libs/recorder-core/src/recorder_core/words/os/de.json';
import fr from '../../../../../libs/recorder-core/src/recorder_core/words/os/fr.json';
import es from '../../../../../libs/recorder-core/src/recorder_core/words/os/es.json';
import it from '../../../../../libs/recorder-core/src/recorder_core/words/os/it.json';

// Every namespace file of every language, keys in full ("common.cancel"), and the native
// catalogs' window titles and tray words, read from their own files.
const files = import.meta.glob('../../words/*/*.json', { eager: true, import: 'default' });
const nativeFiles = import.meta.glob(
  ['../../../../../libs/recorder-core/src/recorder_core/words/catalogs/*/native.json',
   '../../../../../libs/recorder-core/src/recorder_core/words/catalogs/*/tray.json'],
  { eager: true, import: 'default' },
);

export function catalogsOf(modules) {
  const catalogs = {};
  for (const [path, words] of Object.entries(modules)) {
    const language = path.split('/').at(-2);
    catalogs[language] = { ...catalogs[language], ...words };
  }
  return catalogs;
}

export const catalogs = catalogsOf({ ...nativeFiles, ...files });
export const ownOs = { de, fr, es, it };

// The shell's init script sets the language before any page script runs.
export const language = languageOrEnglish(globalThis.__TRAVOLINE_LANGUAGE__);

export function wordsIn(lang) {
  return createWords({ language: lang, catalogs, osWords, ownOs });
}

export const words = wordsIn(language);
export const { t, tn, list, osWord } = words;
