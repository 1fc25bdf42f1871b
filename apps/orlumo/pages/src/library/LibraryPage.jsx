import './library.css';
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Label } from '@travoline/recorder-ui/label';
import * as realShell from '@travoline/recorder-ui/shell';
import { useStore } from '../shared/use-store.js';
import { ReachLine } from '../shared/reach.jsx';
import { createLibrary } from './state.js';
import { isSelecting } from './selection.js';
import {
  cardKey,
  countLine,
  effectiveSort,
  emptyState,
  footer,
  gridOrder,
  heading,
  languageOffered,
  offers,
  sections,
} from './model.js';
import { Sidebar } from './Sidebar.jsx';
import { Grid, SectionHead, reducedMotion } from './Grid.jsx';
import { Standing } from './Card.jsx';
import { CardMenu, CollectionMenu } from './Menus.jsx';
import { Icon } from './Icons.jsx';
import { Dialogs } from './dialogs/Dialogs.jsx';

const SORT_WORDS = {
  collection: 'orlumoLibrary.sortCollection',
  updated: 'orlumoLibrary.sortUpdated',
  title: 'orlumoLibrary.sortTitle',
  language: 'orlumoLibrary.sortLanguage',
};

const inTextField = (el) =>
  !!el && (el.isContentEditable || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || (el.tagName === 'INPUT' && el.type !== 'checkbox' && el.type !== 'radio'));

function SearchField({ library, s, enabled }) {
  const { t } = useWords();
  return (
    <div class={`qx-search ${enabled ? '' : 'qx-disabled'}`}>
      <Icon name="search" />
      <input
        type="search"
        class="qx-search-field"
        aria-label={t('orlumoLibrary.search')}
        placeholder={t('orlumoLibrary.search')}
        value={s.query}
        disabled={!enabled}
        onInput={(event) => library.setQuery(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          event.preventDefault();
          event.stopPropagation();
          library.setQuery('');
        }}
      />
      {s.query !== '' && (
        <button type="button" class="qx-search-clear" aria-label={t('orlumoLibrary.clearSearch')} title={t('orlumoLibrary.clearSearch')} onClick={() => library.setQuery('')}>
          <Icon name="clear" />
        </button>
      )}
    </div>
  );
}

function Bar({ library, s, can, selecting }) {
  const { t } = useWords();
  return (
    <div class="qx-bar">
      <SearchField library={library} s={s} enabled={can.search} />
      <span class="qx-spacer" />
      <button type="button" class="qx-button" disabled={!can.select} aria-pressed={selecting ? 'true' : 'false'} onClick={() => library.toggleMode()}>
        {selecting ? t('common.done') : t('orlumoLibrary.select')}
      </button>
      <button type="button" class="qx-button" disabled={!can.import} onClick={() => library.importFile()}>
        {t('orlumoLibrary.import')}
      </button>
    </div>
  );
}

function Banner({ library, problem }) {
  const { t } = useWords();
  return (
    <div class="qx-banner" role="alert">
      <Icon name="warning" class="qx-banner-icon" />
      <p class="qx-banner-text">{problem.label ? <Label text={problem.text} /> : problem.text}</p>
      {problem.review && (
        <button type="button" class="qx-button" onClick={() => library.openReview()}>
          {t('orlumoLibrary.openReview')}
        </button>
      )}
      <button type="button" class="qx-banner-close" aria-label={t('common.close')} title={t('common.close')} onClick={() => library.clearProblem()}>
        <Icon name="clear" />
      </button>
    </div>
  );
}

function SortField({ library, s }) {
  const { t } = useWords();
  const offered = languageOffered(s.guides) ? ['collection', 'updated', 'title', 'language'] : ['collection', 'updated', 'title'];
  return (
    <label class="qx-sort">
      <span>{t('orlumoLibrary.sortBy')}</span>
      <select value={effectiveSort(s.sort, s.guides)} onChange={(event) => library.setSort(event.currentTarget.value)}>
        {offered.map((sort) => (
          <option key={sort} value={sort}>
            {t(SORT_WORDS[sort])}
          </option>
        ))}
      </select>
    </label>
  );
}

function Heading({ library, s, sectionList, can, shownCount }) {
  const words = useWords();
  const head = heading(words, s);
  const first = s.place.kind === 'all' ? sectionList[0] : null;
  return (
    <>
      <div class="qx-heading">
        {first && <SectionHead section={first} s={s} />}
        {head.title !== null && <h1 class="qx-title">{head.title}</h1>}
        {head.after && <span class="qx-sep" aria-hidden="true" />}
        {head.after?.reach !== undefined && <ReachLine reach={head.after.reach} />}
        {head.after?.text && <span class="qx-after">{head.after.text}</span>}
        <span class="qx-spacer" />
        {can.sort && <SortField library={library} s={s} />}
      </div>
      {s.hits && (
        <p class="qx-count" role="status">
          {countLine(words, shownCount, s.hitsQuery)}
        </p>
      )}
    </>
  );
}

function Empty({ library, empty }) {
  const { t } = useWords();
  if (empty.kind === 'loading') return <div class="qx-empty" />;
  return (
    <div class="qx-empty">
      <p class="qx-empty-title">{empty.title}</p>
      <p class="qx-empty-hint">{empty.hint}</p>
      {empty.kind === 'noLibraries' && (
        <button type="button" class="qx-button" onClick={() => library.openSettings()}>
          {t('common.openSettings')}
        </button>
      )}
    </div>
  );
}

function Footer({ s, selected, now }) {
  const words = useWords();
  const details = footer(words, selected, s.server, now);
  return (
    <footer class="qx-footer" aria-live="polite">
      {details && (
        <>
          <span class="qx-footer-title">{details.title}</span>
          {details.lines.map((line) => (
            <span key={line} class="qx-footer-line">
              {line}
            </span>
          ))}
          <Standing standing={details.standing} />
        </>
      )}
    </footer>
  );
}

const BACKGROUND = '.qx-card, button, input, select, textarea, label, a, .qx-banner';

export function LibraryPage({ shell = realShell }) {
  const words = useWords();
  const library = useMemo(() => createLibrary({ shell, words }), []);
  useEffect(() => () => library.stop(), [library]);
  const s = useStore(library);
  const body = useRef(null);

  useEffect(() => {
    document.title = words.t('orlumoLibrary.title');
    const keys = (event) => {
      if (library.key(event, { inField: inTextField(document.activeElement) })) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    document.addEventListener('keydown', keys);
    return () => document.removeEventListener('keydown', keys);
  }, [library]);

  // A banner that shows brings the body back to its top.
  useEffect(() => {
    if (s.problem) body.current?.scrollTo?.({ top: 0, behavior: reducedMotion() ? 'auto' : 'smooth' });
  }, [s.problem]);

  const now = Date.now();
  const sectionList = useMemo(
    () => sections({ place: s.place, guides: s.guides, libraries: s.libraries, hits: s.hits, sort: s.sort, words }),
    [s.place, s.guides, s.libraries, s.hits, s.sort, words],
  );
  const shown = gridOrder(sectionList);
  const selecting = isSelecting(s.selection);
  const can = offers({ place: s.place, guides: s.guides, libraries: s.libraries, selecting, shownCount: shown.length });
  const empty = emptyState(words, s);
  const chosen = new Set(s.selection.selected);
  const selected = (s.guides ?? []).filter((c) => chosen.has(cardKey(c)));

  return (
    <div class={`qx-library ${selecting ? 'qx-selecting' : ''}`}>
      <Sidebar library={library} s={s} />
      <main class="qx-main">
        <Bar library={library} s={s} can={can} selecting={selecting} />
        <div
          ref={body}
          class="qx-body"
          onClick={(event) => {
            if (!event.target.closest?.(BACKGROUND)) library.background();
          }}
        >
          {s.problem && <Banner library={library} problem={s.problem} />}
          <Heading library={library} s={s} sectionList={sectionList} can={can} shownCount={shown.length} />
          {empty ? <Empty library={library} empty={empty} /> : <Grid library={library} s={s} sectionList={sectionList} selecting={selecting} now={now} />}
        </div>
        {can.footer && <Footer s={s} selected={selected} now={now} />}
      </main>
      <CardMenu library={library} s={s} body={body.current} />
      <CollectionMenu library={library} s={s} body={body.current} />
      <Dialogs library={library} s={s} />
    </div>
  );
}
