import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke, listen } from '@travoline/recorder-ui/shell';
import { InfoHint, Row, Warning, useWindowFocus } from './rows.jsx';
import { createStore, useStore } from './store.js';
import { ServerBlock, ServerNotes } from './server/ServerBlock.jsx';
import { JoinPageHost } from './server/JoinPage.jsx';
import { InvitePage } from './server/InvitePage.jsx';

// How often an away folder is looked at again.
export const AWAY_EVERY_MS = 2000;

const BACKUP_REFUSALS = {
  noSuchGuide: 'orlumoSettings.nothingToBackUp',
  notRedacted: 'orlumoSettings.backUpNotRedacted',
  notWritten: 'orlumoSettings.backUpNotWritten',
};

// The libraries as "libraries_view" lists them; read on start, on library events, on focus,
// and every 2 s while one is away. Only the newest read is used.
export function createLibraries({ timers = globalThis } = {}) {
  const store = createStore({ libraries: null, warning: null });
  let newest = 0;
  let timer = null;
  const load = async () => {
    const asked = ++newest;
    try {
      const libraries = await invoke('libraries_view');
      if (asked !== newest) return;
      store.set({ libraries, warning: null });
    } catch {
      if (asked !== newest) return;
      store.set({ warning: 'settings.unread' });
    }
    const away = (store.state.libraries ?? []).some((l) => l.away === true);
    if (away && timer === null) {
      timer = timers.setTimeout(() => {
        timer = null;
        load();
      }, AWAY_EVERY_MS);
    }
  };
  const setOn = async (library, on) => {
    const libraries = (store.state.libraries ?? []).map((l) => (l.library === library ? { ...l, on } : l));
    store.set({ libraries });
    try {
      await invoke('set_library_on', { library, on });
    } catch {
      store.set({ warning: 'settings.didNotChange' });
    }
    load();
  };
  const stop = () => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
  };
  return { store, load, setOn, stop };
}

let pageLibraries = null;
export function libraries() {
  pageLibraries ??= createLibraries();
  return pageLibraries;
}
export function resetLibrariesForTests() {
  pageLibraries?.stop();
  pageLibraries = null;
}

function Reveal({ library, name }) {
  const { t } = useWords();
  const [failed, setFailed] = useState(false);
  const label = t('orlumoSettings.showIn');
  const reveal = async () => {
    setFailed(false);
    try {
      if ((await invoke('reveal_library', { library })) !== true) setFailed(true);
    } catch {
      setFailed(true);
    }
  };
  return (
    <>
      <button type="button" aria-label={`${label}: ${name}`} onClick={reveal}>
        {label}
      </button>
      {failed && <Warning word="review.revealFailed" />}
    </>
  );
}

function UseBox({ entry, library, name }) {
  const { t } = useWords();
  return (
    <input
      type="checkbox"
      aria-label={t('orlumoSettings.use', { name })}
      checked={entry?.on === true}
      disabled={!entry}
      onChange={(e) => libraries().setOn(library, e.currentTarget.checked)}
    />
  );
}

function Local({ entry }) {
  const { t, tn } = useWords();
  const name = t('orlumoLibrary.local');
  return (
    <Row label={name} hint={entry ? tn('orlumoLibrary.guides', entry.guides ?? 0) : null}>
      <UseBox entry={entry} library="local" name={name} />
      <Reveal library="local" name={name} />
    </Row>
  );
}

function Folder({ entry }) {
  const { t } = useWords();
  const [chooseFailed, setChooseFailed] = useState(false);
  const name = t('orlumoLibrary.folder');
  const choose = async () => {
    setChooseFailed(false);
    try {
      if ((await invoke('choose_library_folder')) === true) libraries().load();
    } catch {
      setChooseFailed(true);
    }
  };
  let line;
  if (entry?.away) line = <span class="settings-warning">{t('orlumoSettings.folderAway')}</span>;
  else if (entry?.folder)
    line = (
      <bdi dir="ltr" class="settings-path" title={entry.folder}>
        {entry.folder}
      </bdi>
    );
  else line = t('orlumoSettings.notChosen');
  return (
    <Row
      label={name}
      info={<InfoHint label={name} text={t('orlumoSettings.folderHint')} />}
      hint={line}
      warning={chooseFailed ? 'orlumoSettings.chooseFailed' : null}
    >
      <UseBox entry={entry} library="folder" name={name} />
      <button type="button" onClick={choose}>
        {entry ? t('orlumoSettings.change') : t('orlumoSettings.choose')}
      </button>
      {entry?.folder && !entry.away && <Reveal library="folder" name={name} />}
    </Row>
  );
}

function BackUp() {
  const { t } = useWords();
  const [line, setLine] = useState(null); // { word, problem }
  const busy = useRef(false);
  const backUp = async () => {
    if (busy.current) return;
    busy.current = true;
    setLine(null);
    try {
      if ((await invoke('back_up_library')) === true) setLine({ word: 'orlumoSettings.backedUp', problem: false });
    } catch (refusal) {
      setLine({ word: BACKUP_REFUSALS[refusal] ?? 'orlumoSettings.backUpFailed', problem: true });
    } finally {
      busy.current = false;
    }
  };
  return (
    <Row label={t('orlumoSettings.backUp')} hint={t('orlumoSettings.backUpHint')}>
      {line && (line.problem ? <Warning word={line.word} /> : <span class="settings-done">{t(line.word)}</span>)}
      <button type="button" onClick={backUp}>
        {t('orlumoSettings.backUpAction')}
      </button>
    </Row>
  );
}

function Library() {
  const list = libraries();
  const { libraries: all, warning } = useStore(list.store);
  useEffect(() => {
    list.load();
    const stops = [listen('library://changed', () => list.load()), listen('library://server', () => list.load())];
    return () => {
      for (const s of stops) s();
      list.stop();
    };
  }, []);
  useWindowFocus(list.load);
  const of = (library) => all?.find((l) => l.library === library);
  return (
    <>
      <div class="settings-group">
        <Local entry={of('local')} />
        <Folder entry={of('folder')} />
        <ServerBlock entry={of('server')} libraries={list} />
        <Warning word={warning} />
      </div>
      <ServerNotes />
      <div class="settings-group">
        <BackUp />
      </div>
    </>
  );
}

export const library = {
  name: 'library',
  title: 'orlumoSettings.library',
  icon: '▤',
  hint: {
    label: 'orlumoSettings.about',
    values: (t) => ({ name: t('orlumoSettings.library') }),
    text: 'orlumoSettings.libraryHint',
  },
  Body: Library,
  // The library server's join and invite pages; the frame's title bar has the Back button.
  pages: { join: JoinPageHost, invite: () => <InvitePage /> },
};
