import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { createWords } from './words.js';

// Components take their words from the page's one instance, given by the provider at the root.
// Without a provider, keys come back as they are.
export const WordsContext = createContext(createWords({ language: 'en' }));

export function useWords() {
  return useContext(WordsContext);
}
