// What every page that shows AI shares: the providers' display names in menu order, their
// marks, and the words of the AI commands' refusals.

// Menu order; "Off" comes before them.
export const PROVIDERS = ['openAi', 'anthropic', 'gemini', 'groq', 'custom', 'local'];

const NAMES = { openAi: 'OpenAI', anthropic: 'Anthropic', gemini: 'Google Gemini', groq: 'Groq' };
const NAME_WORDS = { custom: 'orlumoSettings.compatible', local: 'orlumoSettings.selfHosted' };

export const LOCAL_ADDRESS = 'http://localhost:11434/v1';

// The address fields' examples: a public OpenAI-compatible service, and a model server here.
export const ADDRESS_PLACEHOLDERS = { custom: 'https://openrouter.ai/api/v1', local: LOCAL_ADDRESS };

export function displayName(provider, t) {
  if (NAMES[provider]) return NAMES[provider];
  if (NAME_WORDS[provider]) return t(NAME_WORDS[provider]);
  return t('orlumoSettings.ai');
}

// The first letter of the display name; none when AI is off (the mark is an icon then).
export function markOf(provider, t) {
  if (!provider) return null;
  return Array.from(displayName(provider, t))[0] ?? null;
}

// The refusal kinds of the AI commands, in their declared order, with their words' keys.
export const REFUSALS = {
  rateLimited: 'orlumoSettings.rateLimited',
  quotaExceeded: 'orlumoSettings.quotaExceeded',
  invalidKey: 'orlumoSettings.invalidKey',
  permissionDenied: 'orlumoSettings.permissionDenied',
  timeout: 'orlumoSettings.timeout',
  contentFiltered: 'orlumoSettings.contentFiltered',
  contextLengthExceeded: 'orlumoSettings.contextLengthExceeded',
  unavailable: 'orlumoSettings.unavailable',
  network: 'orlumoSettings.network',
  notFound: 'orlumoSettings.notFound',
  badAnswer: 'orlumoSettings.badAnswer',
  notSetUp: 'orlumoSettings.notSetUpYet',
  keyMissing: 'orlumoSettings.keyMissing',
  badBaseUrl: 'orlumoSettings.badBaseUrl',
  notSaved: 'orlumoSettings.notSaved',
  keychain: 'orlumoSettings.keychain',
  nothingToPolish: 'orlumoSettings.nothingToPolish',
  noSuchGuide: 'orlumoLibrary.noSuchGuide',
  badLanguage: 'orlumoSettings.badLanguage',
};

// Any other error, the shell's own texts included, is a general failure.
export function refusalKey(error) {
  return typeof error === 'string' && Object.hasOwn(REFUSALS, error) ? REFUSALS[error] : 'orlumoSettings.aiFailed';
}

export function refusalWords(error, t) {
  return t(refusalKey(error));
}
