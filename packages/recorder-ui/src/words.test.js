import { describe, expect, it } from 'vitest';
import { createWords, compareCodePoints, capitalise } from './words.js';
import osWords from '../../../libs/recorder-core/src/recorder_core/os_words/os-words.json';
import de from '../../../libs/recorder-core/src/recorder_core/words/os/de.json';
import fr from '../../../libs/recorder-core/src/recorder_core/words/os/fr.json';
import es from '../../../libs/recorder-core/src/recorder_core/words/os/es.json';
import itOs from '../../../libs/recorder-core/src/recorder_core/words/os/it.json';
import shared from '../../../libs/recorder-core/src/recorder_core/words/fill-cases.json';

const ownOs = { de, fr, es, it: itOs };
const fillCases = shared.cases;

const catalogs = {
  en: {
    'common.steps_one': '{count} step',
    'common.steps_other': '{count} steps',
    'common.onlyEnglish': 'English only',
    'tray.openIn': 'Open in {os.fileManager}',
    'tray.stepsIn': '{count} steps in {place}',
    'tray.stepsIn_one': '{count} step in {place}',
    'tray.stepsIn_other': '{count} steps in {place}',
  },
  de: {
    'common.steps_one': '{count} Schritt',
    'common.steps_other': '{count} Schritte',
    'tray.stepsIn_one': '{count} Schritt in {place}',
    'tray.stepsIn_other': '{count} Schritte in {place}',
  },
  fr: { 'common.steps_one': '{count} étape', 'common.steps_other': '{count} étapes' },
  it: { 'common.steps_one': '{count} passaggio', 'common.steps_other': '{count} passaggi' },
};

const wordsIn = (language, extra = {}) => createWords({ language, catalogs, osWords, ownOs, ...extra });

describe('fill cases shared with the native side', () => {
  it.each(fillCases.map((c) => [c.meaning, c]))('%s', (_meaning, c) => {
    const words = wordsIn(c.language);
    expect(words.fill(c.template, c.arguments)).toBe(c.pageExpected ?? c.expected);
  });
});

describe('page-only lookups', () => {
  const cases = [
    { meaning: 'English fills any system word of its row', run: () => wordsIn('en').t('{os.settingsApp}'), want: 'System Settings' },
    { meaning: 'English fills the tray icon too', run: () => wordsIn('en').t('Click {os.trayIcon}'), want: 'Click the menu bar icon' },
    { meaning: 'a language without a word of its own takes the English one', run: () => wordsIn('de').t('{os.exampleShortcut}'), want: 'Cmd+S' },
    { meaning: 'the product name', run: () => wordsIn('de').t('Beende {product}'), want: 'Beende Travoline Orlumo' },
    { meaning: 'an argument named product wins', run: () => wordsIn('en').t('Quit {product}', { product: 'Other' }), want: 'Quit Other' },
    { meaning: 'a missing key comes back as the key', run: () => wordsIn('de').t('nowhere.toBeFound'), want: 'nowhere.toBeFound' },
    { meaning: 'a key missing in the language falls back to English', run: () => wordsIn('de').t('common.onlyEnglish'), want: 'English only' },
    { meaning: 'an unknown language reads English', run: () => wordsIn('pt').tn('common.steps', 2), want: '2 steps' },
    { meaning: 'no language reads English', run: () => wordsIn(undefined).t('tray.openIn'), want: 'Open in Finder' },
    { meaning: 'English one is 1 only', run: () => wordsIn('en').tn('common.steps', 1), want: '1 step' },
    { meaning: 'English zero is other', run: () => wordsIn('en').tn('common.steps', 0), want: '0 steps' },
    { meaning: 'French zero is one', run: () => wordsIn('fr').tn('common.steps', 0), want: '0 étape' },
    { meaning: 'French 1 is one', run: () => wordsIn('fr').tn('common.steps', 1), want: '1 étape' },
    { meaning: 'French 2 is other', run: () => wordsIn('fr').tn('common.steps', 2), want: '2 étapes' },
    { meaning: 'a million has no "many" key', run: () => wordsIn('it').tn('common.steps', 1000000), want: '1000000 passaggi' },
    { meaning: 'German zero is other', run: () => wordsIn('de').tn('common.steps', 0), want: '0 Schritte' },
    { meaning: 'tn fills values and contracts a place', run: () => wordsIn('de').tn('tray.stepsIn', 3, { place: 'dem Dock' }), want: '3 Schritte im Dock' },
    { meaning: 'tn fills values as pairs', run: () => wordsIn('en').tn('tray.stepsIn', 1, [['place', 'the Dock']]), want: '1 step in the Dock' },
    { meaning: 'the count is not overridden by a value', run: () => wordsIn('en').tn('common.steps', 2, { count: 'many' }), want: '2 steps' },
    { meaning: 'list in English', run: () => wordsIn('en').list(['A', 'B', 'C']), want: 'A, B, and C' },
    { meaning: 'list in German', run: () => wordsIn('de').list(['A', 'B', 'C']), want: 'A, B und C' },
    { meaning: 'list of two in English', run: () => wordsIn('en').list(['A', 'B']), want: 'A and B' },
    { meaning: 'osWord reads the language first', run: () => wordsIn('de').osWord('launcher'), want: 'dem Dock' },
    { meaning: 'osWord reads nested English words', run: () => wordsIn('fr').osWord('keys.Cmd'), want: '⌘' },
    { meaning: 'osWord of an unknown name', run: () => wordsIn('en').osWord('nothing'), want: undefined },
    { meaning: 'osWord never gives a list', run: () => wordsIn('en').osWord('grants'), want: undefined },
  ];
  it.each(cases.map((c) => [c.meaning, c]))('%s', (_meaning, c) => {
    expect(c.run()).toBe(c.want);
  });
});

describe('text helpers', () => {
  it('orders by code point, not UTF-16 unit', () => {
    // U+FF21 is one unit above the surrogates of U+1F600, but its code point is lower.
    expect(compareCodePoints('\uFF21', '\u{1F600}')).toBeLessThan(0);
    expect(compareCodePoints('ab', 'a')).toBeGreaterThan(0);
  });
  it('capitalises the first code point', () => {
    expect(capitalise('\u{10428}x')).toBe('\u{10400}x');
    expect(capitalise('ärger')).toBe('Ärger');
    expect(capitalise('')).toBe('');
  });
  it('scans back over U+0085 as a blank, and not over U+FEFF', () => {
    expect(wordsIn('de').t('x\u0085in {os.launcher}')).toBe('x\u0085im Dock');
    expect(wordsIn('de').t('x\uFEFFin {os.launcher}')).toBe('x\uFEFFin dem Dock');
  });
});
