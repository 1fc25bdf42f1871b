// The translate dialog's work, apart from its sheet: the languages offered, who the text is sent
// to, the progress, and the guides translated one after another. Nothing it hears or is
// answered after `stop` changes it.
import { displayName, refusalWords } from '../../shared/ai.js';
import { plain } from '../banners.js';

// The English name (the value sent) and the language's own name.
export const LANGUAGES = [
  ['English', 'English'],
  ['German', 'Deutsch'],
  ['French', 'Français'],
  ['Spanish', 'Español'],
  ['Italian', 'Italiano'],
  ['Portuguese', 'Português'],
  ['Dutch', 'Nederlands'],
  ['Polish', 'Polski'],
  ['Czech', 'Čeština'],
  ['Slovak', 'Slovenčina'],
  ['Slovenian', 'Slovenščina'],
  ['Croatian', 'Hrvatski'],
  ['Serbian', 'Српски'],
  ['Macedonian', 'Македонски'],
  ['Bulgarian', 'Български'],
  ['Romanian', 'Română'],
  ['Hungarian', 'Magyar'],
  ['Greek', 'Ελληνικά'],
  ['Turkish', 'Türkçe'],
  ['Swedish', 'Svenska'],
  ['Danish', 'Dansk'],
  ['Norwegian', 'Norsk'],
  ['Finnish', 'Suomi'],
  ['Ukrainian', 'Українська'],
  ['Russian', 'Русский'],
  ['Arabic', 'العربية'],
  ['Hebrew', 'עברית'],
  ['Hindi', 'हिन्दी'],
  ['Japanese', '日本語'],
  ['Korean', '한국어'],
  ['Chinese (Simplified)', '简体中文'],
  ['Chinese (Traditional)', '繁體中文'],
];

export const FIRST_LANGUAGE = 'German';

export const languageLabel = ([english, own]) => (english === own ? english : `${english} (${own})`);

const ADDRESSED = new Set(['local', 'custom']);

// Who the text goes to: the provider's name, or for a server of one's own its address.
export function sentTo({ t }, target) {
  const provider = target?.provider;
  if (!provider) return '';
  const address = typeof target.baseUrl === 'string' ? target.baseUrl.trim() : '';
  if (ADDRESSED.has(provider) && address) return address;
  return displayName(provider, t);
}

// The bar, in percent: max(4, (i + done / total) / count × 100).
export function progressPercent(index, count, progress) {
  const total = Number(progress?.total) || 0;
  const part = total > 0 ? Math.min(1, Math.max(0, (Number(progress?.done) || 0) / total)) : 0;
  return Math.max(4, ((index + part) / Math.max(1, count)) * 100);
}

// `page`: the library page's store; `targets`: [{ library, id, title }]; `several`: the dialog
// of several guides.
export function createTranslate({ page, words, targets, several }) {
  const watchers = new Set();
  let state = { target: null, language: FIRST_LANGUAGE, keepNames: true, translating: false, index: 0, progress: null, error: null };
  let alive = true;
  const set = (patch) => {
    if (!alive) return;
    state = { ...state, ...patch };
    for (const w of [...watchers]) w(state);
  };
  const unlisten = page.listen('library://translate', (payload) => {
    if (payload && typeof payload === 'object') set({ progress: payload });
  });
  page.ask('translation_target').then((a) => {
    if (alive && a && 'ok' in a && a.ok && typeof a.ok === 'object') set({ target: a.ok });
  });

  async function translate() {
    if (state.translating || state.target?.setUp !== true) return;
    set({ translating: true, error: null });
    let last = null;
    for (const [index, target] of targets.entries()) {
      set({ index, progress: null });
      const a = await page.ask('translate_guide', { library: target.library, id: target.id, language: state.language, keepNames: state.keepNames });
      if (!alive || !a) return;
      if ('refused' in a) {
        const reason = refusalWords(a.refused, words.t);
        if (!several) return set({ translating: false, error: reason });
        stop();
        page.closeTranslate();
        page.leaveSelection();
        return page.showProblem(plain(words.t('orlumoLibrary.translationStopped', { title: target.title, reason })));
      }
      last = { library: target.library, id: a.ok };
    }
    stop();
    page.closeTranslate();
    if (several) page.leaveSelection();
    else if (last && typeof last.id === 'string') page.selectOnly(`${last.library}:${last.id}`);
  }

  function stop() {
    if (!alive) return;
    alive = false;
    unlisten?.();
  }

  return {
    get: () => state,
    subscribe(watcher) {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    setLanguage: (language) => !state.translating && set({ language }),
    setKeepNames: (keepNames) => !state.translating && set({ keepNames: !!keepNames }),
    translate,
    // Escape closes the dialog unless a translation is under way.
    escape() {
      if (!state.translating) page.closeTranslate();
      return true;
    },
    openSettings: () => void page.ask('open_settings', { section: 'ai' }),
    stop,
  };
}
