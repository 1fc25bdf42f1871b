import { describe, expect, it } from 'vitest';
import { PROVIDERS, REFUSALS, displayName, markOf, refusalWords } from './ai.js';
import { wordsIn } from './words.js';

const { t } = wordsIn('en');

describe('AI providers', () => {
  it('lists them in menu order with their names and marks', () => {
    expect(PROVIDERS.map((p) => displayName(p, t))).toEqual([
      'OpenAI',
      'Anthropic',
      'Google Gemini',
      'Groq',
      'OpenAI-compatible service',
      'Self hosted',
    ]);
    expect(PROVIDERS.map((p) => markOf(p, t)).join('')).toBe('OAGGOS');
    expect(markOf(null, t)).toBeNull();
    expect(displayName(null, t)).toBe('AI');
    expect(displayName('custom', wordsIn('de').t)).toBe('OpenAI-kompatibler Dienst');
  });
});

describe('AI refusal words', () => {
  it('has words for the nineteen kinds and a general failure for anything else', () => {
    expect(Object.keys(REFUSALS)).toHaveLength(19);
    const cases = [
      ['rateLimited', 'The provider is limiting requests. Try again in a minute.'],
      ['notSetUp', 'Choose a provider, a model and a key first.'],
      ['keyMissing', 'The saved key wasn’t found in the keychain. Enter it again.'],
      ['badBaseUrl', 'Use an https address, or one on this Mac or your own network.'],
      ['noSuchGuide', 'That guide is no longer in the library.'],
      ['failed', 'Something went wrong. Try again.'],
      ['Command ai_models not found', 'Something went wrong. Try again.'],
      ['invalid args `key` for command `set_ai_key`: missing field', 'Something went wrong. Try again.'],
      ['toString', 'Something went wrong. Try again.'],
      [{ kind: 'network' }, 'Something went wrong. Try again.'],
      [undefined, 'Something went wrong. Try again.'],
    ];
    for (const [error, words] of cases) expect(refusalWords(error, t), String(error)).toBe(words);
  });

  it('has every refusal in every language', () => {
    for (const language of ['de', 'fr', 'es', 'it']) {
      const own = wordsIn(language).t;
      for (const key of Object.values(REFUSALS)) expect(own(key), `${language} ${key}`).not.toBe(t(key));
    }
  });
});
