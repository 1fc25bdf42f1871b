// The save panel at the foot of the rail, the card shown after a save, and the dialog that
// adds the recording to a guide of the library.
import { useEffect, useRef } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { PlacePicker } from '../../shared/place-picker.jsx';
import { libraryName } from '../../shared/library-names.js';
import { dayOf } from '../../shared/dates.js';
import { Hint } from '../picture/Toolbar.jsx';
import { matchingRows, rowKey } from './saving.js';

const Spinner = () => <span class="review-spinner" aria-hidden="true" />;

export function stepsLine(words, count) {
  return count === 0 ? words.t('review.noStepsYet') : words.tn('common.steps', count);
}

function TitleField({ title, disabled, onCommit }) {
  const { t } = useWords();
  const done = (e) => onCommit(e.currentTarget.value);
  return (
    <label class="save-row">
      <span>{t('review.guideTitle')}</span>
      <input
        key={title}
        type="text"
        class="save-title"
        defaultValue={title}
        disabled={disabled}
        onBlur={done}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.isComposing) {
            e.preventDefault();
            done(e);
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            e.currentTarget.value = title;
          }
        }}
      />
    </label>
  );
}

// state: the page state; covering: whether the recording is being covered.
export function SavePanel({ state, saver, polish, covering }) {
  const words = useWords();
  const { t } = words;
  const st = state.saveState;
  if (state.phase !== 'stopped' || !st || st.steps <= 0) return null;
  const { saving } = state;
  const editing = st.editing;
  let face = t(editing ? 'review.saveChanges' : 'review.saveToLibrary');
  if (saving)
    face = (
      <>
        <Spinner />
        {t('review.saving')}
      </>
    );
  else if (covering) face = t('review.redacting');
  return (
    <section class="save-panel" aria-label={t('review.saveToLibrary')}>
      <TitleField title={st.title} disabled={saving || state.adding !== null} onCommit={saver.rename} />
      <div class="save-switch-row">
        <label class="save-switch">
          <input
            type="checkbox"
            role="switch"
            checked={st.zoomEnabled}
            disabled={saving}
            onChange={(e) => saver.setZoom(e.currentTarget.checked)}
          />
          <span>{t('review.zoomEffect')}</span>
        </label>
        <Hint label={t('review.about', { name: t('review.zoomEffect') })} text={t('review.zoomEffectNote')} />
      </div>
      {!editing && <PlacePicker places={state.places} place={state.place} onChange={saver.choosePlace} disabled={saving} />}
      <p class="save-failure" aria-live="polite">
        {!saving && state.saveFailure ? t(state.saveFailure) : ''}
      </p>
      <button type="button" class="review-primary save-button" disabled={saving || covering} onClick={() => saver.save()}>
        {face}
      </button>
      {!saving && (
        <div class="save-more">
          {!editing && (
            <button type="button" disabled={covering} onClick={saver.openAdding}>
              {t('review.addToGuide')}
            </button>
          )}
          <button type="button" disabled={state.polish.running} onClick={polish.start}>
            {state.polish.running ? (
              <>
                <Spinner />
                {t('review.polishing')}
              </>
            ) : (
              t('review.polish')
            )}
          </button>
        </div>
      )}
    </section>
  );
}

export function SavedCard({ card, saver }) {
  const words = useWords();
  const { t } = words;
  const done = useRef(null);
  useEffect(() => done.current?.focus(), []);
  return (
    <main class="review-page review-idle">
      <section class="saved-card" aria-labelledby="saved-title">
        <h1 id="saved-title">{t(card.title)}</h1>
        <p class="saved-guide">{card.guide}</p>
        <p class="saved-steps">{stepsLine(words, card.steps)}</p>
        <div class="saved-buttons">
          <button type="button" onClick={saver.openLibrary}>
            {t('review.openLibrary')}
          </button>
          <button type="button" class="review-primary" ref={done} onClick={saver.done}>
            {t('common.done')}
          </button>
        </div>
      </section>
    </main>
  );
}

// The line under a guide's title: its steps and day, and its library when the rows come from
// more than one.
export function rowLine(words, row, { now, libraries, names }) {
  const parts = [stepsLine(words, row.steps), dayOf(words, row.savedAt, now)];
  let line = parts.join(' · ');
  if (libraries > 1) line += ` · ${names(row.library)}`;
  return line;
}

export function AddDialog({ state, saver, covering, clock = Date }) {
  const words = useWords();
  const { t, tn } = words;
  const sheet = useRef(null);
  const adding = state.adding;
  useEffect(() => {
    const kept = document.activeElement;
    sheet.current?.querySelector('input, [role=option], button')?.focus();
    return () => kept?.isConnected && kept.focus?.();
  }, [adding?.rows === null]);
  const rows = adding.rows;
  const count = state.saveState?.steps ?? 0;
  const libraries = new Set((rows ?? []).map((r) => r.library)).size;
  const names = (library) => libraryName({ t }, state.places.find((p) => p.library === library) ?? library);
  const shown = rows ? matchingRows(rows, adding.query) : [];
  const chosen = rows?.find((r) => rowKey(r) === adding.chosen) ?? null;
  const start = (row) => row && !covering && saver.save({ library: row.library, id: row.id });
  const now = clock.now();
  const onKeyDown = (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      saver.closeAdding();
    }
  };
  return (
    <div class="review-sheet-backdrop" onKeyDown={onKeyDown}>
      <div class="review-sheet add-sheet" role="dialog" aria-modal="true" aria-labelledby="add-title" ref={sheet}>
        <h2 id="add-title">{t('review.addToGuide')}</h2>
        <p>{tn('review.addLine', count)}</p>
        {rows === null ? (
          <p class="add-loading">
            <Spinner />
            {t('review.loadingGuides')}
          </p>
        ) : rows.length === 0 ? (
          <p class="add-empty">{t('review.noGuides')}</p>
        ) : (
          <>
            <input
              type="search"
              class="add-search"
              aria-label={t('review.searchGuides')}
              placeholder={t('review.searchGuides')}
              value={adding.query}
              onInput={(e) => saver.setAdding({ query: e.currentTarget.value })}
            />
            {shown.length === 0 ? (
              <p class="add-empty">{t('review.noGuideMatch')}</p>
            ) : (
              <ul class="add-rows" role="listbox" aria-label={t('review.addToGuide')}>
                {shown.map((row) => {
                  const key = rowKey(row);
                  const on = key === adding.chosen;
                  return (
                    <li
                      key={key}
                      role="option"
                      tabIndex={on || (!chosen && row === shown[0]) ? 0 : -1}
                      aria-selected={on}
                      class={`add-row ${on ? 'add-chosen' : ''}`}
                      onClick={() => saver.setAdding({ chosen: key })}
                      onDblClick={() => start(row)}
                      onKeyDown={(e) => {
                        if (e.key === 'Enter' || e.key === ' ') {
                          e.preventDefault();
                          saver.setAdding({ chosen: key });
                        }
                      }}
                    >
                      <span class="add-cover">{row.cover && <img src={row.cover} alt="" loading="lazy" />}</span>
                      <span class="add-text">
                        <span class="add-title">{row.title}</span>
                        <span class="add-line">{rowLine(words, row, { now, libraries, names })}</span>
                      </span>
                    </li>
                  );
                })}
              </ul>
            )}
          </>
        )}
        <div class="review-sheet-buttons">
          <button type="button" onClick={saver.closeAdding}>
            {t('common.cancel')}
          </button>
          <button type="button" class="review-primary" disabled={!chosen || covering} onClick={() => start(chosen)}>
            {covering ? t('review.redacting') : t('review.add')}
          </button>
        </div>
      </div>
    </div>
  );
}
