import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/preact';
import { WordsContext, useWords } from './words-context.js';
import { createWords } from './words.js';

function Cancel() {
  const { t } = useWords();
  return <button>{t('common.cancel')}</button>;
}

afterEach(cleanup);

describe('WordsContext', () => {
  it('gives components the provided words', () => {
    const words = createWords({ language: 'de', catalogs: { de: { 'common.cancel': 'Abbrechen' } } });
    const { getByRole } = render(
      <WordsContext.Provider value={words}>
        <Cancel />
      </WordsContext.Provider>,
    );
    expect(getByRole('button').textContent).toBe('Abbrechen');
  });

  it('gives back the key without a provider', () => {
    const { getByRole } = render(<Cancel />);
    expect(getByRole('button').textContent).toBe('common.cancel');
  });

  it('sets words as text, never as markup', () => {
    const words = createWords({ language: 'en', catalogs: { en: { 'common.cancel': '<b>x</b>' } } });
    const { getByRole } = render(
      <WordsContext.Provider value={words}>
        <Cancel />
      </WordsContext.Provider>,
    );
    expect(getByRole('button').querySelector('b')).toBeNull();
  });
});
