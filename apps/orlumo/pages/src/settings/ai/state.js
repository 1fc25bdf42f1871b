// The AI section's one state per page, shared by the summary row and the AI page: the latest
// settings view and connection, who is shown, and the counters that drop stale answers.
import { refusalKey } from '../../shared/ai.js';

export const EMPTY_VIEW = { provider: null, model: '', baseUrl: null, keyHint: null };

// A check that succeeded this recently is not repeated when the window gains focus.
export const FRESH_MS = 60_000;

const sameSettings = (a, b) =>
  !!a && !!b && a.provider === b.provider && a.baseUrl === b.baseUrl && a.keyHint === b.keyHint;

// The models a connection carries, or none.
export const modelsOf = (connection) => connection?.models ?? null;

export function createAiSection({ invoke, now = () => Date.now() }) {
  const subscribers = new Set();
  let state = null; // { view, connection: { kind, line?, models? } }
  let asked = 0;
  let epoch = 0;
  let connectedAt = null;

  function set(next) {
    state = next;
    for (const fn of [...subscribers]) fn(state);
  }

  function check(view) {
    const mine = ++asked;
    const at = epoch;
    const previous = state;
    if (!view.provider) return set({ view, connection: { kind: 'none' } });
    if (view.provider === 'custom' && !view.baseUrl)
      return set({ view, connection: { kind: 'waiting', line: 'orlumoSettings.addressFirst' } });
    if (view.provider !== 'local' && !view.keyHint)
      return set({ view, connection: { kind: 'waiting', line: 'orlumoSettings.keyFirst' } });
    const kept = sameSettings(previous?.view, view) ? modelsOf(previous.connection) : null;
    set({ view, connection: { kind: 'checking', models: kept } });
    const current = () => asked === mine && epoch === at;
    return invoke('ai_models').then(
      (models) => {
        if (!current()) return;
        connectedAt = now();
        const connection = { kind: 'connected', models };
        if (models.length === 0 || models.some((m) => m.id === view.model)) return set({ view, connection });
        // A model the provider does not offer becomes the first one it does.
        return invoke('set_ai', { provider: view.provider, model: models[0].id, baseUrl: view.baseUrl }).then(
          (answered) => epoch === at && set({ view: answered, connection }),
          () => epoch === at && set({ view, connection }),
        );
      },
      (error) => {
        if (!current()) return;
        const unreached = view.provider === 'local' && (error === 'network' || error === 'notFound');
        const line = unreached ? 'orlumoSettings.localUnreached' : refusalKey(error);
        set({ view, connection: { kind: 'refused', line } });
      },
    );
  }

  function load() {
    const at = epoch;
    return invoke('ai_settings').then(
      (view) => epoch === at && check(view),
      () => {
        if (epoch === at && !state) set({ view: EMPTY_VIEW, connection: { kind: 'none' } });
      },
    );
  }

  function onFocus() {
    const at = epoch;
    return invoke('ai_settings').then(
      (view) => {
        if (epoch !== at) return;
        const { connection } = state ?? {};
        const fresh =
          (connection?.kind === 'connected' && connectedAt !== null && now() - connectedAt < FRESH_MS) ||
          connection?.kind === 'checking';
        if (state && sameSettings(state.view, view) && fresh) return set({ ...state, view });
        return check(view);
      },
      () => {},
    );
  }

  // A change through a command: null when it went through, else the refusal's words key.
  function change(name, args, then) {
    const at = epoch;
    return invoke(name, args).then(
      (view) => {
        if (epoch === at) then(view);
        return null;
      },
      (error) => (epoch === at ? refusalKey(error) : null),
    );
  }

  const view = () => state?.view ?? EMPTY_VIEW;

  return {
    get state() {
      return state;
    },
    // Shown: the first one shown starts afresh; every one shown loads.
    subscribe(fn) {
      if (subscribers.size === 0) {
        state = null;
        epoch += 1;
      }
      subscribers.add(fn);
      load();
      return () => subscribers.delete(fn);
    },
    load,
    check,
    onFocus,
    turnOff: () => change('turn_off_ai', {}, check),
    choose: (provider) => change('set_ai', { provider, model: '', baseUrl: null }, check),
    commitAddress(text) {
      if (text.trim() === (view().baseUrl ?? '')) return Promise.resolve(null);
      return change('set_ai', { provider: view().provider, model: view().model, baseUrl: text }, check);
    },
    saveKey(key) {
      const trimmed = key.trim();
      if (!trimmed) return Promise.resolve(null);
      return change('set_ai_key', { key: trimmed }, check);
    },
    deleteKey: () => change('set_ai_key', { key: '' }, check),
    // The answered view is shown with the connection as it is: no new check.
    chooseModel(model) {
      const trimmed = model.trim();
      if (trimmed === view().model) return Promise.resolve(null);
      return change('set_ai', { provider: view().provider, model: trimmed, baseUrl: view().baseUrl }, (answered) =>
        set({ view: answered, connection: state?.connection ?? { kind: 'none' } }),
      );
    },
  };
}
