import { createContext } from 'preact';
import { useContext, useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke, listen } from '@travoline/recorder-ui/shell';
import { InfoHint } from './rows.jsx';

// What a section's body may ask of the frame: open a sub-page, close it, whether the section is
// the one shown.
export const FrameContext = createContext({ openPage: () => {}, closePage: () => {}, current: null, page: null, taken: {} });
export const useFrame = () => useContext(FrameContext);

// The entries the table names, in the table's order; an entry without a body is not shown.
export function entriesIn(names, entries) {
  const byName = new Map(entries.map((e) => [e.name, e]));
  return names.map((n) => byName.get(n)).filter((e) => e && e.Body);
}

// The Settings frame: sidebar, title bar with hint and Back, every body rendered and one
// shown, sub-pages sliding over the content, the footer, and the section native code asks for.
export function Frame({ entries, appName = null, appVersion = null, onTaken = () => {} }) {
  const { t } = useWords();
  const [current, setCurrent] = useState(entries[0]?.name ?? null);
  const [page, setPage] = useState(null); // { section, name }
  const [focusing, setFocusing] = useState(null); // a pane to focus once it shows
  const [taken, setTaken] = useState({}); // how often native code asked for each section
  const content = useRef(null);
  const buttons = useRef({});
  const panes = useRef({});
  const entry = entries.find((e) => e.name === current);
  const names = entries.map((e) => e.name);
  const pageEntry = page && entries.find((e) => e.name === page.section);
  const Page = pageEntry?.pages?.[page.name];

  const open = (name) => {
    setPage(null);
    setCurrent(name);
    if (content.current) content.current.scrollTop = 0;
  };

  useEffect(() => {
    let alive = true;
    const take = async () => {
      let name = null;
      try {
        name = await invoke('take_settings_section');
      } catch {
        return;
      }
      if (!alive || typeof name !== 'string' || !names.includes(name)) return;
      open(name);
      setFocusing({ name });
      setTaken((counts) => ({ ...counts, [name]: (counts[name] ?? 0) + 1 }));
      onTaken(name);
    };
    const unlisten = listen('settings://section', () => take());
    unlisten.ready.then(take, take);
    return () => {
      alive = false;
      unlisten();
    };
  }, []);

  useEffect(() => {
    if (focusing) panes.current[focusing.name]?.focus();
  }, [focusing]);

  useEffect(() => {
    const escape = (e) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      setPage((p) => (p ? null : p));
    };
    window.addEventListener('keydown', escape);
    return () => window.removeEventListener('keydown', escape);
  }, []);

  const onSidebarKey = (e, index) => {
    const next = e.key === 'ArrowDown' ? index + 1 : e.key === 'ArrowUp' ? index - 1 : null;
    if (next === null) return;
    e.preventDefault();
    if (next < 0 || next >= entries.length) return;
    const name = entries[next].name;
    open(name);
    buttons.current[name]?.focus();
  };

  const frame = {
    current,
    page: page?.name ?? null,
    taken,
    // A page shows over its own section, whichever was current.
    openPage: (section, name) => {
      setCurrent(section);
      setPage({ section, name });
    },
    closePage: () => setPage(null),
  };
  const title = entry ? t(entry.title) : '';
  return (
    <FrameContext.Provider value={frame}>
      <div class="settings">
        <nav class="settings-sidebar" aria-label={t('settings.title')}>
          {entries.map((e, i) => (
            <>
              {e.apart && <hr class="settings-apart" />}
              <button
                type="button"
                key={e.name}
                ref={(b) => (buttons.current[e.name] = b)}
                class={`settings-nav${e.name === current ? ' current' : ''}`}
                aria-current={e.name === current ? 'page' : undefined}
                onClick={() => open(e.name)}
                onKeyDown={(ev) => onSidebarKey(ev, i)}
              >
                <span class="settings-icon" aria-hidden="true">
                  {e.icon}
                </span>
                {t(e.short ?? e.title)}
              </button>
            </>
          ))}
        </nav>
        <div class="settings-main">
          <header class="settings-titlebar" data-drag-region>
            {page && (
              <button type="button" class="settings-back" onClick={() => setPage(null)}>
                {t('common.back')}
              </button>
            )}
            <h1>{title}</h1>
            {entry?.hint && <InfoHint label={t(entry.hint.label, entry.hint.values?.(t))} text={t(entry.hint.text)} />}
          </header>
          <div class="settings-content" ref={content}>
            {entries.map((e) => (
              <section
                key={e.name}
                id={e.name}
                tabIndex={-1}
                ref={(p) => (panes.current[e.name] = p)}
                class="settings-pane"
                hidden={e.name !== current}
                aria-label={t(e.title)}
              >
                <e.Body />
              </section>
            ))}
            {current !== 'help' && appName && (
              <footer class="settings-footer">{appVersion ? `${appName} ${appVersion}` : appName}</footer>
            )}
          </div>
          <div class={`settings-page${Page ? ' open' : ''}`} aria-hidden={Page ? undefined : 'true'}>
            {Page && <Page onBack={() => setPage(null)} />}
          </div>
        </div>
      </div>
    </FrameContext.Provider>
  );
}
