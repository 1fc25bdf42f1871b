import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Label } from '@travoline/recorder-ui/label';
import { nameOf, shownDescription } from './model.js';
import {
  LINK_MAX,
  NAME_MAX,
  TEXT_MAX,
  describeArgs,
  linkFrom,
  recaptureBars,
  renameArgs,
  textDescriptionArgs,
  textLinkArgs,
  textNotesArgs,
  textTitleArgs,
} from './detail.js';
import { Editable } from './Editable.jsx';
import { Notes } from './Notes.jsx';

// Line icons on a 16-unit grid, drawn in the text colour.
const ICONS = {
  tip: 'M8 2a4 4 0 0 0-2.5 7.1V11h5V9.1A4 4 0 0 0 8 2zM6 13h4M6.5 15h3',
  warning: 'M8 2 1.5 14h13zM8 6.5v3.5M8 12v.5',
  recapture: 'M13 8a5 5 0 1 1-1.5-3.5M13 2v3h-3',
  merge: 'M4 2v4l4 4 4-4V2M8 10v4',
  delete: 'M3 4h10M6 4V2.5h4V4M4.5 4l.7 10h5.6l.7-10',
  record: 'M8 4a4 4 0 1 0 0 8 4 4 0 0 0 0-8z',
};

function Icon({ name }) {
  return (
    <svg class="review-action-icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d={ICONS[name]} fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

// The actions of a step or a text step. When the group is too narrow for its labels, the
// buttons show icons and keep their labels as tooltips.
function Actions({ items }) {
  const { t } = useWords();
  const box = useRef(null);
  const [narrow, setNarrow] = useState(false);
  // The width the labels need, measured while they show; icons stay until that fits again.
  const wide = useRef(0);
  const isNarrow = useRef(false);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return undefined;
    const check = () => {
      if (!isNarrow.current) wide.current = el.scrollWidth;
      isNarrow.current = wide.current > el.clientWidth + 1;
      setNarrow(isNarrow.current);
    };
    const watch = new ResizeObserver(check);
    watch.observe(el);
    check();
    return () => watch.disconnect();
  }, [items.length]);
  return (
    <div class={`review-actions ${narrow ? 'review-narrow' : ''}`} role="group" aria-label={t('review.stepGroup')} ref={box}>
      {items.map((item) => (
        <button
          key={item.key}
          type="button"
          class={`review-action ${item.danger ? 'review-danger-text' : ''}`}
          title={narrow ? item.label : undefined}
          aria-label={item.label}
          aria-pressed={item.pressed}
          disabled={item.disabled}
          onClick={item.onClick}
        >
          <Icon name={item.icon} />
          <span class="review-action-label">{item.label}</span>
        </button>
      ))}
    </div>
  );
}

function RecaptureBars({ steps, about, editable, act }) {
  const { t } = useWords();
  const bars = editable ? recaptureBars(steps, about.recaptured) : null;
  if (!bars) return null;
  return (
    <div class="review-bars">
      <div class="review-bar" role="status">
        <span>{t('review.replaced', { number: bars.number })}</span>
        <button type="button" onClick={() => act.edit('undo_recapture', {})}>
          {t('review.undo')}
        </button>
      </div>
      {bars.rename && (
        <div class="review-bar">
          <span>
            <Label text={t(bars.rename.key, bars.rename.values)} />
          </span>
          <button type="button" onClick={() => act.edit('keep_recapture', {})}>
            {t('review.keepName')}
          </button>
          <button type="button" onClick={() => act.edit('rename_step', { index: bars.index, name: '' })}>
            {t('review.rename')}
          </button>
        </div>
      )}
    </div>
  );
}

function Markers({ step }) {
  const { t } = useWords();
  const marked = (step.annotations ?? []).filter((a) => a?.type === 'callout' && typeof a.label === 'string' && a.label !== '');
  if (marked.length === 0) return null;
  return (
    <ol class="review-markers" aria-label={t('review.markers')}>
      {marked.map((a, i) => (
        <li key={i}>
          <span class="review-marker-number">{a.number ?? i + 1}</span> {a.label}
        </li>
      ))}
    </ol>
  );
}

// The chosen recorded step: picture, heading, description, a suggestion of the polish, notes,
// markers and actions.
export function StepDetail({ steps, index, number, editable, about, act, ask, picture, suggested, dropSuggestion = () => {} }) {
  const { t } = useWords();
  const [adding, setAdding] = useState(null);
  const step = steps[index];
  useEffect(() => setAdding(null), [step?.seq]);
  if (!step) return null;
  const name = nameOf(step);
  const description = shownDescription(step);
  const last = index === steps.length - 1;
  const toggle = (kind) => setAdding(adding === kind ? null : kind);
  const items = [
    { key: 'tip', icon: 'tip', label: t('review.addTip'), pressed: adding === 'tip', onClick: () => toggle('tip') },
    { key: 'warning', icon: 'warning', label: t('review.addWarning'), pressed: adding === 'warning', onClick: () => toggle('warning') },
    { key: 'recapture', icon: 'recapture', label: t('review.recapture'), onClick: () => act.record('recapture_step', { index }) },
    ...(last ? [] : [{ key: 'merge', icon: 'merge', label: t('review.mergeNext'), onClick: () => ask({ kind: 'merge', index }) }]),
    { key: 'delete', icon: 'delete', label: t('review.delete'), danger: true, onClick: () => ask({ kind: 'remove', index }) },
  ];
  return (
    <section class="review-detail" aria-labelledby="review-step-heading">
      <RecaptureBars steps={steps} about={about} editable={editable} act={act} />
      {picture}
      <h1 class="review-step-heading" id="review-step-heading">
        <span class="review-number">{number}</span>{' '}
        <Editable
          key={`name-${step.seq}`}
          class={name.kind === 'position' ? 'review-dim' : ''}
          shown={name.text}
          value={name.text}
          label={t('review.stepName')}
          placeholder={step.title ?? ''}
          max={NAME_MAX}
          editable={editable}
          onCommit={(typed) => {
            const args = renameArgs(step, index, typed);
            if (!args) return;
            dropSuggestion(step);
            act.edit('rename_step', args);
          }}
        />
      </h1>
      <div class="review-description">
        <Editable
          key={`description-${step.seq}`}
          shown={description}
          value={description ?? ''}
          empty={t('review.addDescription')}
          label={t('review.description')}
          placeholder={t('review.noDescription')}
          multiline
          max={TEXT_MAX}
          editable={editable}
          onCommit={(typed) => {
            const args = describeArgs(step, index, typed);
            if (!args) return;
            dropSuggestion(step);
            act.edit('describe_step', args);
          }}
        />
      </div>
      {suggested}
      <Notes
        key={`notes-${step.seq}`}
        notes={step.notes ?? []}
        editable={editable}
        adding={adding}
        onAdded={() => setAdding(null)}
        onChange={(notes) => act.edit('set_step_notes', { index, notes })}
      />
      <Markers step={step} />
      {editable && <Actions items={items} />}
    </section>
  );
}

function LinkEditor({ link, onSave, onClose }) {
  const { t } = useWords();
  const label = useRef(null);
  const url = useRef(null);
  useEffect(() => label.current?.focus(), []);
  const save = () => onSave(linkFrom(label.current.value, url.current.value));
  const onKeyDown = (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      save();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    }
  };
  return (
    <div class="review-link-editor" onKeyDown={onKeyDown}>
      <label>
        {t('review.linkText')}
        <input ref={label} type="text" maxLength={LINK_MAX} defaultValue={link?.label ?? ''} />
      </label>
      <label>
        {t('review.linkAddress')}
        <input ref={url} type="url" placeholder="https://" defaultValue={link?.url ?? ''} />
      </label>
      <button type="button" class="review-primary" onClick={save}>
        {t('review.saveLink')}
      </button>
      {link && (
        <button type="button" onClick={() => onSave(null)}>
          {t('review.removeLink')}
        </button>
      )}
    </div>
  );
}

// A chosen text step: its number line, title, description, link, notes and actions.
export function TextStepView({ found, editable, act, ask }) {
  const { t } = useWords();
  const [adding, setAdding] = useState(null);
  const [linking, setLinking] = useState(false);
  const text = found.text;
  useEffect(() => {
    setAdding(null);
    setLinking(false);
  }, [text.seq]);
  const send = (args) => args && act.edit('edit_text_step', args);
  const toggle = (kind) => setAdding(adding === kind ? null : kind);
  const items = [
    { key: 'tip', icon: 'tip', label: t('review.addTip'), pressed: adding === 'tip', onClick: () => toggle('tip') },
    { key: 'warning', icon: 'warning', label: t('review.addWarning'), pressed: adding === 'warning', onClick: () => toggle('warning') },
    { key: 'record', icon: 'record', label: t('review.recordScreenshot'), onClick: () => act.record('record_text_step', { seq: text.seq }) },
    { key: 'delete', icon: 'delete', label: t('review.delete'), danger: true, onClick: () => ask({ kind: 'removeText', index: found.index, seq: text.seq, title: text.title }) },
  ];
  return (
    <section class="review-detail review-text-detail" aria-labelledby="review-step-heading">
      <p class="review-no-shot">{t('review.noScreenshot', { number: found.number })}</p>
      <h1 class="review-step-heading" id="review-step-heading">
        <Editable
          key={`title-${text.seq}`}
          shown={text.title}
          value={text.title}
          label={t('review.stepName')}
          placeholder={t('review.newStep')}
          max={NAME_MAX}
          editable={editable}
          onCommit={(typed) => send(textTitleArgs(text, typed))}
        />
      </h1>
      <div class="review-description">
        <Editable
          key={`tdescription-${text.seq}`}
          shown={text.description}
          value={text.description ?? ''}
          empty={t('review.addDescription')}
          label={t('review.description')}
          placeholder={t('review.addDescription')}
          multiline
          max={TEXT_MAX}
          editable={editable}
          onCommit={(typed) => send(textDescriptionArgs(text, typed))}
        />
      </div>
      <div class="review-link">
        {linking ? (
          <LinkEditor
            link={text.link}
            onClose={() => setLinking(false)}
            onSave={(link) => {
              setLinking(false);
              send(textLinkArgs(text, link));
            }}
          />
        ) : text.link ? (
          <span class="review-link-chip">
            <span class="review-link-label">{text.link.label}</span>{' '}
            <span class="review-link-url">{text.link.url}</span>
            {editable && (
              <button type="button" onClick={() => setLinking(true)}>
                {t('review.editLink')}
              </button>
            )}
          </span>
        ) : (
          editable && (
            <button type="button" onClick={() => setLinking(true)}>
              {t('review.addLink')}
            </button>
          )
        )}
      </div>
      <Notes
        key={`tnotes-${text.seq}`}
        notes={text.notes ?? []}
        editable={editable}
        adding={adding}
        onAdded={() => setAdding(null)}
        onChange={(notes) => send(textNotesArgs(text, notes))}
      />
      {editable && <Actions items={items} />}
    </section>
  );
}
