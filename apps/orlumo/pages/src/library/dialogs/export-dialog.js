// The export dialog's work, apart from its sheet: the guide's archive read once, the format and
// its choices, and one export at a time from the save panel through the maker to the written
// file. choosing → making → done, back to choosing on a cancel or a failure. Nothing it hears
// or is answered after `stop` changes it; going away while making also lets go of the chosen
// file.
import { readExportSource, sourceView } from '../export/model.js';
import { DEFAULT_CHOICES, pickedLogo } from '../export/formats.js';
import { exportWords } from '../banners.js';

export const CHOOSING = Object.freeze({ kind: 'choosing' });

// The dispatch, loaded the first time a made format is exported.
export const loadMake = () => import('../export/make.js').then((m) => m.makeExport);

// The words of a failure: a refusal code's, "unsupported" for an encoder the system lacks,
// else "failed".
export function failureWords(words, failure) {
  if (typeof failure === 'string') return exportWords(words, failure);
  if (failure?.name === 'NotSupportedError') return exportWords(words, 'unsupported');
  return exportWords(words, 'failed');
}

// `page`: the library page's store; `target`: { library, id, title, steps }.
export function createExportDialog({ page, words, target, make = loadMake }) {
  const watchers = new Set();
  let state = { format: 'pdf', choices: { ...DEFAULT_CHOICES }, phase: CHOOSING, source: null, error: null, asking: false };
  let alive = true;
  let running = null;
  const set = (patch) => {
    if (!alive) return;
    state = { ...state, ...(typeof patch === 'function' ? patch(state) : patch) };
    for (const w of [...watchers]) w(state);
  };
  const guide = { library: target.library, id: target.id };
  const quietly = (name, args) => void page.ask(name, args);

  page.ask('export_source', guide).then((a) => {
    if (!alive || !a) return;
    if ('refused' in a) return set({ error: failureWords(words, a.refused) });
    try {
      set({ source: sourceView(readExportSource(a.ok)) });
    } catch {
      set({ error: failureWords(words, null) });
    }
  });

  // The export under way is this one and was not cancelled.
  const live = (controller) => alive && running === controller && !controller.signal.aborted;

  function fail(controller, failure) {
    if (!live(controller)) return;
    running = null;
    quietly('cancel_export');
    set({ phase: CHOOSING, error: failureWords(words, failure) });
  }

  async function exportPqz() {
    set({ asking: true });
    const a = await page.ask('export_guide', guide);
    if (!alive || !a) return;
    set({ asking: false });
    if ('refused' in a) return set({ error: failureWords(words, a.refused) });
    if (a.ok && typeof a.ok === 'object') set({ phase: { kind: 'done', saved: a.ok, detail: null } });
  }

  async function exportMade(format) {
    const controller = new AbortController();
    running = controller;
    set({ asking: true });
    const chosen = await page.ask('choose_export', { ...guide, format });
    if (!chosen) return;
    // A place chosen after the dialog went away is let go of at once.
    if (!alive) return typeof chosen.ok === 'string' && quietly('cancel_export');
    set({ asking: false });
    if ('refused' in chosen) return fail(controller, chosen.refused);
    if (typeof chosen.ok !== 'string') {
      running = null;
      return;
    }
    set({ phase: { kind: 'making', name: chosen.ok, done: 0 } });
    let made;
    try {
      const makeExport = await make();
      if (!live(controller)) return;
      const onProgress = (done) => {
        if (live(controller)) set((s) => (s.phase.kind === 'making' ? { phase: { ...s.phase, done } } : {}));
      };
      made = await makeExport(format, state.choices, state.source.source, { signal: controller.signal, onProgress });
    } catch (error) {
      return fail(controller, error);
    }
    if (!live(controller)) return;
    const written = await page.ask('write_export', made.bytes);
    if (!live(controller) || !written) return;
    if ('refused' in written) return fail(controller, written.refused);
    running = null;
    set({ phase: { kind: 'done', saved: written.ok ?? {}, detail: made.detail ?? null } });
  }

  // The Export… button.
  function start() {
    if (state.phase.kind !== 'choosing' || state.asking) return;
    set({ error: null });
    if (state.format === 'pqz') return exportPqz();
    if (!state.source) return;
    return exportMade(state.format);
  }

  // While making: abort the maker, let go of the chosen file, back to the form.
  function cancel() {
    if (state.phase.kind !== 'making' || !running) return;
    running.abort();
    running = null;
    quietly('cancel_export');
    set({ phase: CHOOSING });
  }

  function stop() {
    if (!alive) return;
    if (running) {
      running.abort();
      quietly('cancel_export');
    }
    running = null;
    alive = false;
    if (state.source?.preview?.url) URL.revokeObjectURL(state.source.preview.url);
  }

  return {
    get: () => state,
    subscribe(watcher) {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    setFormat: (format) => state.phase.kind === 'choosing' && set({ format }),
    setChoice: (key, value) => state.phase.kind === 'choosing' && set((s) => ({ choices: { ...s.choices, [key]: value } })),
    async pickLogo(file) {
      const logo = await pickedLogo(file);
      if (logo) set((s) => ({ choices: { ...s.choices, logo } }));
    },
    start,
    cancel,
    reveal: () => quietly('reveal_export'),
    close: () => page.closeExport(),
    // Escape cancels while making and closes the dialog otherwise.
    escape() {
      if (state.phase.kind === 'making') cancel();
      else page.closeExport();
      return true;
    },
    stop,
  };
}
