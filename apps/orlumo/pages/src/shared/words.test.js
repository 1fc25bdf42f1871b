import { describe, expect, it, vi } from 'vitest';
import { catalogs, wordsIn, words } from './words.js';
import { LANGUAGES } from '@travoline/recorder-ui/words';

// Every word file as written, by language and file name.
const files = {};
for (const [path, text] of Object.entries(
  import.meta.glob('../../words/*/*.json', { eager: true, query: '?raw', import: 'default' }),
)) {
  const [language, file] = path.split('/').slice(-2);
  (files[language] ??= {})[file] = JSON.parse(text);
}

const placeholders = (text) => [...text.matchAll(/\{([^}]*)\}/g)].map((m) => m[1]).sort();

const filesOf = (language) => Object.keys(files[language] ?? {}).sort();

describe('word files', () => {
  it('has the same namespaces in every language', () => {
    for (const language of LANGUAGES) expect(filesOf(language), language).toEqual(filesOf('en'));
  });

  it('has the same keys and placeholders in every language', () => {
    for (const file of filesOf('en')) {
      const read = (l) => files[l][file];
      const english = read('en');
      const namespace = file.replace(/\.json$/, '');
      for (const key of Object.keys(english)) expect(key.startsWith(`${namespace}.`), key).toBe(true);
      for (const language of LANGUAGES) {
        const own = read(language);
        expect(Object.keys(own).sort(), `${language}/${file}`).toEqual(Object.keys(english).sort());
        for (const [key, text] of Object.entries(own)) {
          expect(typeof text, `${language} ${key}`).toBe('string');
          expect(placeholders(text), `${language} ${key}`).toEqual(placeholders(english[key]));
        }
      }
    }
  });
});

describe('the pages\' words', () => {
  it('reads every language', () => {
    expect(Object.keys(catalogs).sort()).toEqual([...LANGUAGES].sort());
  });

  it('speaks English without a language set', () => {
    expect(words.language).toBe('en');
    expect(words.t('common.cancel')).toBe('Cancel');
  });

  it('reads the tray\u2019s words from the native catalog files', async () => {
    const native = await import('../../../../../libs/recorder-core/src/recorder_core/words/catalogs/de/tray.json');
    expect(wordsIn('de').t('tray.finish')).toBe(native.default['tray.finish']);
    expect(wordsIn('en').t('tray.targetWindow')).toBe('Window');
    expect(Object.keys(files.en).some((f) => f.startsWith('tray'))).toBe(false);
  });

  it('fills plurals and system words of recorder-core', () => {
    expect(wordsIn('de').tn('common.steps', 2)).toBe('2 Schritte');
    expect(wordsIn('fr').tn('common.steps', 0)).toBe('0 étape');
    expect(wordsIn('de').t('in {os.launcher}')).toBe('im Dock');
    expect(wordsIn('en').t('{product}')).toBe('Travoline Orlumo');
  });
});

describe('the language set by the shell', () => {
  const cases = [
    { meaning: 'a language of the five', set: 'it', want: 'it', cancel: 'Annulla' },
    { meaning: 'a language outside the five', set: 'pt', want: 'en', cancel: 'Cancel' },
    { meaning: 'a value that is no language', set: 42, want: 'en', cancel: 'Cancel' },
  ];
  it.each(cases.map((c) => [c.meaning, c]))('%s', async (_meaning, c) => {
    vi.resetModules();
    globalThis.__TRAVOLINE_LANGUAGE__ = c.set;
    try {
      const fresh = await import('./words.js');
      expect(fresh.language).toBe(c.want);
      expect(fresh.t('common.cancel')).toBe(c.cancel);
    } finally {
      delete globalThis.__TRAVOLINE_LANGUAGE__;
    }
  });
});

describe('the native words in the pages', () => {
  it.each([
    ['en', 'native.stepsWindow', 'Travoline steps'],
    ['de', 'native.recordingWindow', 'Travoline-Aufnahme'],
    ['fr', 'tray.showSteps', 'Afficher les étapes'],
    ['en', 'tray.waitingLine', 'Waiting for macOS to allow screen capture'],
  ])('%s %s', (language, key, want) => {
    expect(wordsIn(language).t(key)).toBe(want);
  });
});
