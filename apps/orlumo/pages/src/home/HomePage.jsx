import './home.css';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Label } from '@travoline/recorder-ui/label';
import { PRODUCT } from '@travoline/recorder-ui/words';
import * as realShell from '@travoline/recorder-ui/shell';
import { useStore } from '../shared/use-store.js';
import { createHome } from './state.js';
import { lastRecordingLine, waitingOf } from './model.js';
import { filterJourneys, journeyKey, journeyLine } from './journeys.js';
import { Glyph, Spinner } from './Glyph.jsx';
import { Chooser, TargetButton } from './chooser/Chooser.jsx';
import wordmarkLight from './wordmark-light.svg';
import wordmarkDark from './wordmark-dark.svg';

const TABS = ['record', 'journeys'];
const TAB_WORDS = { record: 'panels.recordTab', journeys: 'panels.journeysTab' };

// The page's theme as the theme rule set it on the document.
function usePageTheme() {
  const root = document.documentElement;
  const [theme, setTheme] = useState(root.dataset.theme);
  useEffect(() => {
    const watch = new MutationObserver(() => setTheme(root.dataset.theme));
    watch.observe(root, { attributes: true, attributeFilter: ['data-theme'] });
    return () => watch.disconnect();
  }, []);
  return theme;
}

function Header({ home, tab }) {
  const { t } = useWords();
  const tabs = useRef({});
  const keys = (event) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const other = tab === 'record' ? 'journeys' : 'record';
    home.setTab(other);
    tabs.current[other]?.focus();
  };
  return (
    <header class="home-header">
      <div class="home-tabs" role="tablist" aria-label={t('panels.pages')} onKeyDown={keys}>
        {TABS.map((name) => (
          <button
            key={name}
            ref={(node) => (tabs.current[name] = node)}
            type="button"
            role="tab"
            id={`home-tab-${name}`}
            class="home-tab"
            aria-selected={tab === name ? 'true' : 'false'}
            aria-controls="home-view"
            aria-label={t(TAB_WORDS[name])}
            title={t(TAB_WORDS[name])}
            tabIndex={tab === name ? 0 : -1}
            onClick={() => home.setTab(name)}
          >
            <Glyph name={name} />
          </button>
        ))}
      </div>
      <span class="home-wordmark">
        <img class="home-wordmark-light" src={wordmarkLight} alt={PRODUCT} draggable={false} />
        <img class="home-wordmark-dark" src={wordmarkDark} alt={PRODUCT} draggable={false} />
      </span>
    </header>
  );
}

function Waiting({ home, waiting, title }) {
  const { t } = useWords();
  const { number, total, recapturing } = waiting;
  return (
    <div class="home-waiting" role="status">
      <div class="home-waiting-text">
        <span class="home-waiting-line">
          {t(recapturing != null ? 'panels.recapturing' : 'panels.recordingStep', { number, total })}
        </span>
        {recapturing != null && <span class="home-waiting-title">{title}</span>}
      </div>
      <button type="button" class="home-quiet" onClick={() => home.cancel()}>
        {t('common.cancel')}
      </button>
    </div>
  );
}

function RecordView({ home, s }) {
  const words = useWords();
  const face = home.face();
  const waiting = waitingOf(s.snapshot);
  const last = waiting ? null : lastRecordingLine(words, s);
  return (
    <div class="home-record">
      {waiting && <Waiting home={home} waiting={waiting} title={s.recapturedTitle} />}
      <div class="home-block">
        <button
          ref={(node) => home.setRecordButton(node)}
          type="button"
          class={`home-record-button home-face-${face.face} ${s.againArmed ? 'home-armed' : ''}`}
          aria-busy={s.busy ? 'true' : undefined}
          onClick={() => home.press()}
        >
          <span class="home-record-glyph">
            <Glyph name={face.glyph} />
          </span>
          <span class="home-record-label">{face.label}</span>
        </button>
        {face.showsTarget && <TargetButton home={home} />}
        {face.note && (
          <p class="home-note" role="status">
            <Label text={face.note} />
          </p>
        )}
      </div>
      {last && (
        <button type="button" class="home-last" onClick={() => home.openReview()}>
          <span class="home-last-title">{words.t('panels.lastRecording')}</span>
          <span class="home-last-line">{last}</span>
        </button>
      )}
      {face.face !== 'finish' && <Chooser home={home} />}
    </div>
  );
}

function Journey({ home, s, guide }) {
  const words = useWords();
  const { t } = words;
  const armed = s.armedJourney === journeyKey(guide);
  return (
    <li class={`home-journey ${armed ? 'home-journey-armed' : ''}`}>
      <div class="home-journey-head">
        <div class="home-journey-text">
          <span class="home-journey-title">{guide.title}</span>
          <span class="home-journey-line">{journeyLine(words, guide)}</span>
        </div>
        {armed ? (
          <button
            type="button"
            class="home-icon"
            aria-label={t('orlumoLibrary.cancelJourney', { title: guide.title })}
            title={t('orlumoLibrary.cancelJourney', { title: guide.title })}
            onClick={() => home.disarmJourney()}
          >
            <Glyph name="close" />
          </button>
        ) : (
          <button
            type="button"
            class="home-icon"
            aria-label={t('orlumoLibrary.runJourney', { title: guide.title })}
            title={t('orlumoLibrary.runJourney', { title: guide.title })}
            onClick={() => home.armJourney(journeyKey(guide))}
          >
            <Glyph name="play" />
          </button>
        )}
      </div>
      {armed && (
        <div class="home-journey-start">
          <button type="button" class="home-primary" disabled={s.starting} onClick={() => home.startJourney()}>
            {s.starting && <Spinner />}
            {t('recording.startJourney')}
          </button>
          {s.runLine && (
            <p class="home-run-line" role="status">
              <Label text={s.runLine} />
            </p>
          )}
        </div>
      )}
    </li>
  );
}

function JourneysView({ home, s }) {
  const { t } = useWords();
  if (s.journeys === null)
    return (
      <div class="home-journeys home-centred">
        <Spinner />
      </div>
    );
  if (s.journeys.length === 0)
    return (
      <div class="home-journeys home-centred home-empty">
        <p class="home-empty-title">{t('orlumoLibrary.noJourneysTitle')}</p>
        <p class="home-empty-line">{t('orlumoLibrary.noJourneysLine')}</p>
      </div>
    );
  const shown = filterJourneys(s.journeys, s.search);
  return (
    <div class="home-journeys">
      <label class="home-search">
        <Glyph name="search" />
        <input
          type="search"
          aria-label={t('orlumoLibrary.searchJourneys')}
          placeholder={t('orlumoLibrary.searchJourneys')}
          value={s.search}
          onInput={(e) => home.setSearch(e.currentTarget.value)}
        />
      </label>
      {shown.length === 0 ? (
        <div class="home-centred home-empty">
          <p class="home-empty-title">{t('orlumoLibrary.noJourneysMatch')}</p>
          <p class="home-empty-line">{t('orlumoLibrary.noJourneysMatchLine')}</p>
        </div>
      ) : (
        <ul class="home-journey-list">
          {shown.map((guide) => (
            <Journey key={journeyKey(guide)} home={home} s={s} guide={guide} />
          ))}
        </ul>
      )}
    </div>
  );
}

function Footer({ home }) {
  const { t } = useWords();
  const dark = usePageTheme() === 'dark';
  return (
    <footer class="home-footer">
      <button type="button" class="home-library" onClick={() => home.openLibrary()}>
        <Glyph name="library" />
        <span>{t('orlumoHome.library')}</span>
        <Glyph name="chevrons" class="home-library-chevrons" />
      </button>
      <span class="home-footer-end">
        <button
          type="button"
          class="home-icon"
          aria-label={t('settings.darkAppearance')}
          title={t('settings.darkAppearance')}
          aria-pressed={dark ? 'true' : 'false'}
          onClick={() => home.setAppearance(dark)}
        >
          <Glyph name="moon" />
        </button>
        <button
          type="button"
          class="home-icon"
          aria-label={t('settings.title')}
          title={t('settings.title')}
          onClick={() => home.openSettings()}
        >
          <Glyph name="gear" />
        </button>
      </span>
    </footer>
  );
}

// The home panel's page: start, finish and record again, choose what to record, reopen the
// last recording, and run a saved guide.
export function HomePage({ shell = realShell }) {
  const words = useWords();
  const home = useMemo(() => createHome({ shell, words }), []);
  const s = useStore(home);
  const chooser = useStore(home.chooser);
  useEffect(() => () => home.stop(), []);

  useEffect(() => {
    const shown = () => home.shown();
    const left = () => home.left();
    const visibility = () => (document.visibilityState === 'hidden' ? left() : shown());
    window.addEventListener('focus', shown);
    window.addEventListener('blur', left);
    document.addEventListener('visibilitychange', visibility);
    return () => {
      window.removeEventListener('focus', shown);
      window.removeEventListener('blur', left);
      document.removeEventListener('visibilitychange', visibility);
    };
  }, []);

  // Escape closes the chooser shown first, then hides the panel.
  const chooserShown = chooser.open && home.face().face !== 'finish';
  const escape = useRef(null);
  escape.current = (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
    event.preventDefault();
    if (chooserShown) home.chooser.close({ refocus: true });
    else home.hide();
  };
  useEffect(() => {
    const keys = (event) => escape.current(event);
    document.addEventListener('keydown', keys);
    return () => document.removeEventListener('keydown', keys);
  }, []);

  return (
    <div class="home-page">
      <Header home={home} tab={s.tab} />
      <main id="home-view" class="home-view" role="tabpanel" aria-labelledby={`home-tab-${s.tab}`}>
        {s.tab === 'record' ? <RecordView home={home} s={s} /> : <JourneysView home={home} s={s} />}
      </main>
      <Footer home={home} />
    </div>
  );
}
