// The library page's one state: the guides and libraries as last loaded, the server view, the
// place, the search, the sort, the selection, the open menu, the dialog slots, the card being
// renamed, the sidebar's fields, the banner, and the operations over several guides. Nothing it
// hears or is answered after `stop` changes it.
import { isPrimary, systemName } from '../shared/keys.js';
import { asking } from '../shared/asking.js';
import {
  ALL,
  cardKey,
  cleanName,
  collectionPlace,
  collectionsOf,
  correctPlace,
  gridOrder,
  libraryPlace,
  newCollectionLibrary,
  onShow,
  placeAway,
  samePlace,
  sections,
} from './model.js';
import { NO_SELECTION, isSelecting, selectionReducer } from './selection.js';
import { editProblem, exportSeveralProblem, importProblem, plain, runProblem, someRefused } from './banners.js';

export const SEARCH_WAIT_MS = 150;
export const AWAY_POLL_MS = 2000;

export function createLibrary({ shell, words, win = globalThis.window, doc = globalThis.document, system = systemName() }) {
  const watchers = new Set();
  let state = {
    guides: null,
    libraries: [],
    librariesLoaded: false,
    server: null,
    place: ALL,
    query: '',
    hits: null,
    hitsQuery: '',
    sort: 'collection',
    selection: NO_SELECTION,
    menu: null,
    dialog: null,
    exportTarget: null,
    translateTarget: null,
    translateTargets: null,
    renaming: null,
    problem: null,
    held: null,
    busy: false,
    running: false,
    hidden: {},
    field: null,
    collectionMenu: null,
  };
  let alive = true;
  let reloads = 0;
  let guidesFrom = 0;
  let librariesFrom = 0;
  let serverAsks = 0;
  let searches = 0;
  let searchTimer = null;
  let poll = null;
  const unlisten = [];

  function set(patch) {
    if (!alive) return;
    const next = { ...state, ...(typeof patch === 'function' ? patch(state) : patch) };
    state = next;
    for (const w of [...watchers]) w(state);
  }

  const select = (action) => set((s) => ({ selection: selectionReducer(s.selection, action) }));

  // The cards as the grid shows them now.
  const order = (s = state) =>
    gridOrder(sections({ place: s.place, guides: s.guides, libraries: s.libraries, hits: s.hits, sort: s.sort, words })).map(cardKey);
  const cardOf = (key, s = state) => (s.guides ?? []).find((c) => cardKey(c) === key) ?? null;
  const trimmed = (text) => String(text ?? '').trim();

  // While selecting, cards no longer shown leave the selection.
  const pruned = () => select({ type: 'shown', order: order() });

  const ask = asking(shell, () => alive);
  const quietly = (name, args) => void ask(name, args);

  // ---- Banner -------------------------------------------------------------------------

  // Setting or clearing the banner drops a held one; a held banner waits for the next focus.
  function showProblem(problem) {
    if (!problem) return;
    if (problem.held) set({ held: { ...problem, held: false } });
    else set({ problem, held: null });
  }
  const clearProblem = () => set({ problem: null, held: null });

  // ---- Loading ------------------------------------------------------------------------

  function keepPolling() {
    const away = onShow(state.libraries).some((l) => l.away);
    if (away && poll === null) poll = setInterval(() => load(), AWAY_POLL_MS);
    else if (!away && poll !== null) {
      clearInterval(poll);
      poll = null;
    }
  }

  // Guides and libraries together. Reloads are numbered: an answer older than one already used
  // is dropped, so a reload sent before a change never undoes one sent after it.
  async function load() {
    const mine = ++reloads;
    const [guides, libraries] = await Promise.all([ask('library_guides'), ask('libraries_view')]);
    if (!alive || !guides || !libraries) return;
    const patch = {};
    if ('ok' in guides && Array.isArray(guides.ok) && mine > guidesFrom) {
      guidesFrom = mine;
      patch.guides = guides.ok;
    } else if (state.guides === null) {
      patch.guides = [];
    }
    if ('ok' in libraries && Array.isArray(libraries.ok) && mine > librariesFrom) {
      librariesFrom = mine;
      patch.libraries = libraries.ok;
      patch.librariesLoaded = true;
    }
    if (Object.keys(patch).length === 0) return;
    set((s) => {
      const next = { ...s, ...patch };
      return { ...patch, place: correctPlace(next.place, next.libraries, next.guides, words.language) };
    });
    pruned();
    keepPolling();
    if ('guides' in patch && trimmed(state.query)) searchSoon();
  }

  function loadServer() {
    const mine = ++serverAsks;
    return ask('library_server').then((a) => {
      if (a && 'ok' in a && mine === serverAsks) set({ server: a.ok && typeof a.ok === 'object' ? a.ok : null });
    });
  }

  // ---- Search -------------------------------------------------------------------------

  function searchSoon() {
    if (searchTimer !== null) clearTimeout(searchTimer);
    searchTimer = setTimeout(() => {
      searchTimer = null;
      search();
    }, SEARCH_WAIT_MS);
  }

  function search() {
    const query = trimmed(state.query);
    if (!query) return Promise.resolve();
    const mine = ++searches;
    return ask('search_library', { query }).then((a) => {
      if (!a || mine !== searches) return;
      const hits = {};
      if ('ok' in a && Array.isArray(a.ok))
        for (const hit of a.ok) if (hit && typeof hit === 'object') hits[`${hit.library}:${hit.id}`] = hit;
      set({ hits, hitsQuery: query });
      pruned();
    });
  }

  function setQuery(text) {
    const before = trimmed(state.query);
    const query = trimmed(text);
    set({ query: String(text ?? '') });
    if (query === before) return;
    select({ type: 'clear' });
    if (query) return searchSoon();
    if (searchTimer !== null) clearTimeout(searchTimer);
    searchTimer = null;
    searches += 1;
    set({ hits: null, hitsQuery: '' });
  }

  // ---- Place, sort, selection ---------------------------------------------------------

  function choose(place) {
    const same = samePlace(place, state.place);
    // The chosen library's row again hides or shows its collections.
    if (same && place.kind === 'library')
      set((s) => ({ hidden: { ...s.hidden, [place.library]: !s.hidden[place.library] }, menu: null }));
    else set({ menu: null });
    if (same) return;
    set({ place, selection: NO_SELECTION });
  }

  const selecting = () => isSelecting(state.selection);

  function click(key, event = {}) {
    select({ type: 'click', key, primary: isPrimary(event, system), shift: !!event.shiftKey, order: order() });
  }

  function selectAll() {
    select({ type: 'all', order: order() });
  }

  const leaveSelection = () => select({ type: 'leave' });

  // ---- Menus --------------------------------------------------------------------------

  // A right click or the "…" button of a card: the menu of the selected cards when it is one of
  // several selected, else its own menu with it selected alone.
  function openMenu(key, { anchor = null, button = false } = {}) {
    if (state.renaming === key && !button) return;
    if (button && state.menu?.key === key) return closeMenu();
    const { selected } = state.selection;
    if (selected.includes(key) && selected.length >= 2) {
      set({ menu: { key, several: [...selected], anchor, button }, collectionMenu: null });
    } else {
      select({ type: 'only', key });
      set({ menu: { key, several: null, anchor, button }, collectionMenu: null });
    }
  }
  const closeMenu = () => state.menu && set({ menu: null });

  // The cards a menu acts on now: its own card, or those of several still selected.
  function menuCards(menu = state.menu) {
    if (!menu) return [];
    if (!menu.several) {
      const card = cardOf(menu.key);
      return card ? [card] : [];
    }
    const still = new Set(state.selection.selected);
    const inOrder = order();
    return menu.several
      .filter((k) => still.has(k))
      .sort((a, b) => inOrder.indexOf(a) - inOrder.indexOf(b))
      .map((k) => cardOf(k))
      .filter(Boolean);
  }

  // ---- Actions on one guide -----------------------------------------------------------

  const guideArgs = (card) => ({ library: card.library, id: card.id });

  function view(card) {
    quietly('present_guide', guideArgs(card));
  }

  async function edit(card) {
    clearProblem();
    const a = await ask('open_guide', guideArgs(card));
    if (a && 'refused' in a) showProblem(editProblem(words, a.refused));
  }

  async function run(card) {
    clearProblem();
    const a = await ask('run_guide', guideArgs(card));
    if (!a) return;
    const outcome = 'ok' in a ? { answer: a.ok } : { refusal: typeof a.refused === 'string' ? a.refused : null };
    showProblem(runProblem(words, outcome));
    if (outcome.answer === 'accessibility') quietly('open_setup', { section: 'permissions' });
  }

  async function duplicate(card) {
    clearProblem();
    const a = await ask('duplicate_guide', guideArgs(card));
    if (!a) return;
    if ('ok' in a && typeof a.ok === 'string') select({ type: 'only', key: `${card.library}:${a.ok}` });
    else showProblem(plain(words.t('orlumoLibrary.notDuplicated')));
  }

  const collectionOf = (card) => (typeof card.collection === 'string' && card.collection ? card.collection : null);

  async function move(card, name) {
    clearProblem();
    if (collectionOf(card) === (name ?? null)) return;
    const a = await ask('set_guide_collection', { ...guideArgs(card), collection: name ?? null });
    if (a && 'refused' in a) showProblem(plain(words.t('orlumoLibrary.notMoved')));
  }

  function startRename(card) {
    set({ renaming: cardKey(card), menu: null });
  }

  // Commits once: a text that reads as the title does sends nothing.
  async function commitRename(text) {
    const key = state.renaming;
    if (key === null) return;
    set({ renaming: null });
    const card = cardOf(key);
    if (!card || cleanName(text) === card.title) return;
    const a = await ask('rename_guide', { ...guideArgs(card), title: String(text) });
    if (a && 'refused' in a) showProblem(plain(words.t('orlumoLibrary.notRenamed')));
  }
  const cancelRename = () => state.renaming !== null && set({ renaming: null });

  // ---- Operations over several guides -------------------------------------------------

  // One at a time: each guide in turn, each answer awaited; the refused ones named at the end.
  async function operate(cards, send, refusedKey) {
    if (state.running) return;
    const still = new Set(state.selection.selected);
    const todo = cards.filter((c) => still.has(cardKey(c)));
    if (todo.length === 0) return;
    set({ running: true });
    const refused = [];
    for (const card of todo) {
      const a = await send(card);
      if (!alive) return;
      if (a && 'refused' in a) refused.push(card);
    }
    set({ running: false });
    leaveSelection();
    if (refused.length) showProblem(someRefused(words, refusedKey, refused));
  }

  const moveSeveral = (cards, name) =>
    operate(
      cards,
      (card) => (collectionOf(card) === (name ?? null) ? Promise.resolve({ ok: null }) : ask('set_guide_collection', { ...guideArgs(card), collection: name ?? null })),
      'orlumoLibrary.someNotMoved',
    );

  const duplicateSeveral = (cards) => operate(cards, (card) => ask('duplicate_guide', guideArgs(card)), 'orlumoLibrary.someNotDuplicated');

  const deleteSeveral = (cards) => operate(cards, (card) => ask('delete_guide', guideArgs(card)), 'orlumoLibrary.someNotDeleted');

  async function exportSeveral(cards) {
    if (state.running || cards.length === 0) return;
    set({ running: true });
    const a = await ask('export_guides', { guides: cards.map(guideArgs) });
    if (!a) return;
    set({ running: false });
    if ('refused' in a) return showProblem(exportSeveralProblem(words, a.refused, cards));
    if (a.ok && typeof a.ok === 'object') {
      leaveSelection();
      set({ dialog: { kind: 'exported', count: cards.length, file: a.ok } });
    }
  }

  // ---- The menu's entries -------------------------------------------------------------

  // An entry of the open menu; `name` is the collection of a submenu row (null for none).
  function choice(id, name) {
    const menu = state.menu;
    const cards = menuCards(menu);
    set({ menu: null });
    if (cards.length === 0) return;
    if (!menu.several) return one(id, cards[0], name);
    if (state.running && ['move', 'duplicate', 'translate', 'export'].includes(id)) return;
    if (id !== 'newCollection') clearProblem();
    switch (id) {
      case 'move':
        return moveSeveral(cards, name);
      case 'duplicate':
        return duplicateSeveral(cards);
      case 'newCollection':
        return set({ dialog: { kind: 'newCollection', cards } });
      case 'translate':
        return set({ translateTargets: cards.map((c) => ({ library: c.library, id: c.id, title: c.title })) });
      case 'export':
        return exportSeveral(cards);
      case 'delete':
        return set({ dialog: { kind: 'deleteSeveral', cards } });
      default:
        return undefined;
    }
  }

  function one(id, card, name) {
    if (['translate', 'export'].includes(id)) clearProblem();
    switch (id) {
      case 'view':
        return view(card);
      case 'edit':
        return edit(card);
      case 'run':
        return run(card);
      case 'rename':
        return startRename(card);
      case 'duplicate':
        return duplicate(card);
      case 'move':
        return move(card, name);
      case 'newCollection':
        return set({ dialog: { kind: 'newCollection', cards: [card] } });
      case 'translate':
        return set({ translateTarget: { library: card.library, id: card.id, title: card.title } });
      case 'export':
        return set({ exportTarget: { library: card.library, id: card.id, title: card.title, steps: card.steps } });
      case 'delete':
        return set({ dialog: { kind: 'delete', card } });
      default:
        return undefined;
    }
  }

  // ---- Imports ------------------------------------------------------------------------

  async function importFile() {
    clearProblem();
    const a = await ask('read_import');
    if (!a) return;
    if ('refused' in a) return showProblem(importProblem(words, a.refused));
    if (a.ok && typeof a.ok === 'object') set({ dialog: { kind: 'import', view: a.ok } });
  }

  // A file opened with the app; a failed question counts as none.
  async function askOpened() {
    const a = await ask('opened_import');
    const opened = a && 'ok' in a ? a.ok : null;
    if (!opened || typeof opened !== 'object') return;
    set({ menu: null });
    if (opened.kind === 'read') {
      clearProblem();
      set({ dialog: { kind: 'import', view: opened.view } });
    } else {
      set({ dialog: null });
      showProblem(importProblem(words, opened.why));
    }
  }

  // ---- Sidebar ------------------------------------------------------------------------

  function newCollection() {
    const library = newCollectionLibrary(state.place, state.libraries);
    set({ field: { kind: 'new', library }, collectionMenu: null });
  }

  function renameCollection(library, name) {
    set({ field: { kind: 'rename', library, from: name }, collectionMenu: null });
  }

  function deleteCollection(library, name) {
    set({ collectionMenu: null, dialog: { kind: 'deleteCollection', library, name } });
  }

  // Enter or leaving the field commits once; an empty name cancels.
  async function commitField(text) {
    const field = state.field;
    if (!field) return;
    set({ field: null });
    const name = cleanName(text);
    if (!name) return;
    if (field.kind === 'new') {
      const a = await ask('add_collection', { library: field.library, name });
      if (!a) return;
      if ('refused' in a || typeof a.ok !== 'string') return showProblem(plain(words.t('orlumoLibrary.collectionNotMade')));
      await load();
      set({ place: collectionPlace(field.library, a.ok), selection: NO_SELECTION });
      return;
    }
    if (name === field.from) return;
    const wasChosen = samePlace(state.place, collectionPlace(field.library, field.from));
    const a = await ask('rename_collection', { library: field.library, from: field.from, to: name });
    if (!a) return;
    if ('refused' in a) return showProblem(plain(words.t('orlumoLibrary.collectionNotRenamed')));
    await load();
    if (wasChosen && collectionsOf(field.library, state.libraries, state.guides, words.language).includes(name))
      set({ place: collectionPlace(field.library, name) });
  }
  const cancelField = () => state.field && set({ field: null });

  // ---- Keys ---------------------------------------------------------------------------

  let dialogEscape = null;

  const anyDialog = (s = state) => !!(s.dialog || s.exportTarget || s.translateTarget || s.translateTargets);

  // Escape: the menu, then the dialog, then the selection. Whether it did something.
  function escape() {
    if (state.menu) {
      set({ menu: null });
      return true;
    }
    if (state.collectionMenu) {
      set({ collectionMenu: null });
      return true;
    }
    if (state.dialog) {
      if (state.busy) return true;
      if (state.dialog.kind === 'import') quietly('cancel_import');
      set({ dialog: null });
      return true;
    }
    // The export and translate dialogs decide for themselves.
    if (state.exportTarget || state.translateTarget || state.translateTargets) return dialogEscape?.() ?? true;
    if (selecting()) {
      leaveSelection();
      return true;
    }
    return false;
  }

  // The page's keys; `inField`: the focus is in a text field. Whether the key was used.
  function key(event, { inField = false } = {}) {
    if (event.key === 'Escape') return escape();
    const a = event.key === 'a' || event.key === 'A';
    if (a && isPrimary(event, system) && !event.altKey && !event.shiftKey) {
      const blocked =
        inField ||
        state.menu ||
        anyDialog() ||
        state.renaming !== null ||
        onShow(state.libraries).length === 0 ||
        placeAway(state.place, state.libraries);
      if (blocked) return false;
      selectAll();
      return true;
    }
    return false;
  }

  // ---- Focus and events ---------------------------------------------------------------

  function focused() {
    if (state.held) set((s) => ({ problem: s.held, held: null }));
    load();
    quietly('sync_library');
  }
  function visible() {
    if (doc?.visibilityState !== 'visible') return;
    load();
    quietly('sync_library');
  }

  function on(event, handler) {
    unlisten.push(shell.listen(event, () => alive && handler()));
  }

  // A dialog's own listener, heard while the page lives; the answer's function stops it.
  function listen(event, handler) {
    const stop = shell.listen(event, (payload) => alive && handler(payload));
    unlisten.push(stop);
    return stop;
  }

  const loaded = Promise.all([load(), loadServer()]);
  quietly('sync_library');
  askOpened();
  on('library://changed', load);
  on('library://import', askOpened);
  on('library://server', loadServer);
  win?.addEventListener?.('focus', focused);
  doc?.addEventListener?.('visibilitychange', visible);

  return {
    loaded,
    get: () => state,
    subscribe(watcher) {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    order,
    cardOf,
    menuCards,
    selecting,
    // Place, sort, search.
    choose,
    chooseAll: () => choose(ALL),
    chooseLibrary: (library) => choose(libraryPlace(library)),
    chooseCollection: (library, name) => choose(collectionPlace(library, name)),
    setSort: (sort) => set({ sort }),
    setQuery,
    // Selection.
    click,
    background: () => select({ type: 'background' }),
    toggleMode: () => select({ type: 'mode' }),
    selectAll,
    leaveSelection,
    // Cards.
    view: (key) => {
      const card = cardOf(key);
      if (card && !card.unreadable && !selecting()) view(card);
    },
    openMenu,
    closeMenu,
    choice,
    commitRename,
    cancelRename,
    // What the dialogs send and run.
    ask,
    listen,
    deleteSeveral,
    moveSeveral,
    moveGuide: move,
    dropFromSelection: (key) => select({ type: 'drop', key }),
    selectOnly: (key) => select({ type: 'only', key }),
    // The export or translate dialog's Escape; the answer takes it away again.
    setEscape: (handler) => {
      dialogEscape = handler;
      return () => {
        if (dialogEscape === handler) dialogEscape = null;
      };
    },
    // Banner.
    showProblem,
    clearProblem,
    openReview() {
      clearProblem();
      quietly('open_review', { index: null });
    },
    // Bar and empty states.
    importFile,
    openSettings: () => quietly('open_settings', { section: 'library' }),
    // Sidebar.
    newCollection,
    openCollectionMenu: (library, name, at) => set({ collectionMenu: { library, name, at }, menu: null }),
    closeCollectionMenu: () => state.collectionMenu && set({ collectionMenu: null }),
    renameCollection,
    deleteCollection,
    commitField,
    cancelField,
    // Dialog slots: drawn by the dialogs, opened and closed here.
    closeDialog: () => set({ dialog: null }),
    closeExport: () => set({ exportTarget: null }),
    closeTranslate: () => set({ translateTarget: null, translateTargets: null }),
    setBusy: (busy) => set({ busy: !!busy }),
    key,
    focused,
    visible,
    load,
    stop() {
      alive = false;
      if (searchTimer !== null) clearTimeout(searchTimer);
      if (poll !== null) clearInterval(poll);
      searchTimer = null;
      poll = null;
      for (const u of unlisten) u();
      win?.removeEventListener?.('focus', focused);
      doc?.removeEventListener?.('visibilitychange', visible);
    },
  };
}

