import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke } from '@travoline/recorder-ui/shell';
import { useFrame } from './frame.jsx';
import { CopyButton, Row } from './rows.jsx';
import {
  CONTRACT,
  KINDS,
  areaWord,
  areasOf,
  freshDraft,
  kindWord,
  nextChoice,
  outgoing,
  placeholderWord,
  refusalWord,
  sizeText,
} from './feedback-model.js';
import { prepareAttachment } from './feedback-picture.js';
import './feedback.css';

const SUPPORT = CONTRACT.supportEmail;

// The support address as a link that asks native code for the mail instead of following it.
function SupportLink({ message = null }) {
  return (
    <a
      href={`mailto:${SUPPORT}`}
      class="feedback-email"
      onClick={(e) => {
        e.preventDefault();
        invoke('email_support', { message }).catch(() => {});
      }}
    >
      {SUPPORT}
    </a>
  );
}

// A word whose "{email}" is the support link.
function WithEmail({ text, message }) {
  const parts = text.split('{email}');
  return (
    <>
      {parts.map((part, i) => (
        <>
          {part}
          {i < parts.length - 1 && <SupportLink message={message} />}
        </>
      ))}
    </>
  );
}

// The radio group of kinds; the arrow keys move the choice.
function Kinds({ kind, onChange }) {
  const { t } = useWords();
  const buttons = useRef({});
  const onKeyDown = (e) => {
    const next = nextChoice(KINDS, kind, e.key);
    if (!next) return;
    e.preventDefault();
    onChange(next);
    buttons.current[next]?.focus();
  };
  return (
    <div class="feedback-kinds" role="radiogroup" aria-label={t('settings.feedbackType')} onKeyDown={onKeyDown}>
      {KINDS.map((k) => (
        <button
          type="button"
          role="radio"
          key={k}
          ref={(b) => (buttons.current[k] = b)}
          aria-checked={k === kind ? 'true' : 'false'}
          tabIndex={k === kind ? 0 : -1}
          class={k === kind ? 'chosen' : ''}
          onClick={() => onChange(k)}
        >
          {t(kindWord(k))}
        </button>
      ))}
    </div>
  );
}

// The feedback form, a sheet over Settings. It starts afresh each time it opens.
export function FeedbackSheet({ view, onSent, onClose, prepare = prepareAttachment }) {
  const { t, language } = useWords();
  const [draft, setDraft] = useState(freshDraft);
  const [problem, setProblem] = useState(null);
  const [sending, setSending] = useState(false);
  const message = useRef(null);
  const file = useRef(null);
  const app = view?.app ?? 'orlumo';
  const sender = view?.sender ?? {};
  const trimmed = draft.message.trim();
  const canSend = trimmed !== '' && !sending;

  useEffect(() => {
    message.current?.focus();
  }, []);

  const change = (edit) => setDraft((d) => ({ ...d, ...edit }));
  const attach = async (chosen) => {
    if (!chosen) return;
    setProblem(null);
    try {
      change({ attachment: await prepare(chosen) });
    } catch (code) {
      setProblem(typeof code === 'string' ? code : 'attachmentNotImage');
    }
  };
  const send = async () => {
    if (!canSend) return;
    setProblem(null);
    setSending(true);
    try {
      await invoke('send_feedback', { draft: outgoing(draft, sender.asksReplyTo === true) });
      onSent();
    } catch (code) {
      setProblem(typeof code === 'string' ? code : 'notSent');
      setSending(false);
    }
  };
  const onKeyDown = (e) => {
    if (e.key === 'Escape' && !sending) {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      send();
    }
  };
  const onPaste = (e) => {
    const picture = [...(e.clipboardData?.files ?? [])].find((f) => f.type.startsWith('image/'));
    if (!picture) return;
    e.preventDefault();
    attach(picture);
  };

  return (
    <div class="feedback-backdrop" onKeyDown={onKeyDown}>
      <div class="feedback-sheet" role="dialog" aria-modal="true" aria-labelledby="feedback-title">
        <h2 id="feedback-title">{t('settings.feedbackTitle')}</h2>
        <p class="feedback-intro">{t('settings.feedbackIntro')}</p>
        <p class="feedback-hint">{t('settings.feedbackHint')}</p>
        <div class="feedback-field">
          <span class="feedback-label">{t('settings.feedbackType')}</span>
          <Kinds kind={draft.kind} onChange={(kind) => change({ kind })} />
        </div>
        <label class="feedback-field">
          <span class="feedback-label">{t('settings.feedbackFeature')}</span>
          <select value={draft.area} onChange={(e) => change({ area: e.currentTarget.value })}>
            {areasOf(app).map((a) => (
              <option value={a}>{t(areaWord(a))}</option>
            ))}
          </select>
        </label>
        {sender.asksReplyTo === true && (
          <label class="feedback-field">
            <span class="feedback-label">{t('settings.feedbackReplyTo')}</span>
            <input
              type="email"
              value={draft.replyTo}
              maxLength={CONTRACT.replyToMax}
              placeholder={t('settings.feedbackReplyToPlaceholder')}
              onInput={(e) => change({ replyTo: e.currentTarget.value })}
            />
          </label>
        )}
        <label class="feedback-field feedback-message">
          <span class="feedback-label">{t('settings.feedbackMessage')}</span>
          <textarea
            ref={message}
            value={draft.message}
            maxLength={CONTRACT.messageMax}
            placeholder={t(placeholderWord(draft.kind))}
            onInput={(e) => change({ message: e.currentTarget.value })}
            onPaste={onPaste}
          />
        </label>
        <div class="feedback-attachment">
          {draft.attachment ? (
            <>
              <span class="feedback-file">{draft.attachment.name}</span>
              <span class="feedback-size">{sizeText(draft.attachment.size, t, language)}</span>
              <button
                type="button"
                class="small"
                aria-label={t('settings.feedbackRemove', { name: draft.attachment.name })}
                onClick={() => change({ attachment: null })}
              >
                ×
              </button>
            </>
          ) : (
            <button type="button" class="small" title={t('settings.feedbackAttachTip')} onClick={() => file.current?.click()}>
              {t('settings.feedbackAttach')}
            </button>
          )}
          <input
            ref={file}
            type="file"
            hidden
            accept={CONTRACT.attachment.types.join(',')}
            onChange={(e) => {
              const chosen = e.currentTarget.files?.[0];
              e.currentTarget.value = '';
              attach(chosen);
            }}
          />
        </div>
        {problem && (
          <p class="settings-warning feedback-problem" role="alert">
            <WithEmail text={t(refusalWord(problem))} message={trimmed || null} />
          </p>
        )}
        <div class="feedback-footer">
          <span class="feedback-reply">
            {sender.replyTo ? (
              t('settings.feedbackReplyLine', { email: sender.replyTo })
            ) : app === 'sorvane' ? (
              t('settings.feedbackAccountLine')
            ) : null}
          </span>
          <button type="button" disabled={sending} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" class="primary" disabled={!canSend} onClick={send}>
            {sending && <span class="spinner" aria-hidden="true" />}
            {sending ? t('settings.feedbackSending') : t('settings.feedbackSend')}
          </button>
        </div>
      </div>
    </div>
  );
}

// Help's rows: feedback, support mail and the app details; the form opens from the first, or
// when the tray asked for it, once the sender is ready.
export function FeedbackRows({ prepare }) {
  const { t } = useWords();
  const frame = useFrame();
  const [view, setView] = useState(null);
  const [sent, setSent] = useState(false);
  const [wanted, setWanted] = useState(false);
  const [open, setOpen] = useState(false);
  const shown = frame.current === 'help';
  const asked = frame.taken?.help ?? 0;

  useEffect(() => {
    if (!shown) return undefined;
    let alive = true;
    invoke('help_view').then(
      (v) => alive && setView(v),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [shown]);

  useEffect(() => {
    let alive = true;
    invoke('take_feedback_ask').then(
      (yes) => {
        if (!alive || yes !== true) return;
        setSent(false);
        setWanted(true);
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [asked]);

  const ready = view?.sender?.availability === 'ready';
  useEffect(() => {
    if (!wanted || !ready) return;
    setWanted(false);
    setOpen(true);
  }, [wanted, ready]);

  const feedbackLine = sent ? (
    <span class="settings-done" role="status">
      ✓ {t('settings.helpSent')}
    </span>
  ) : view?.sender?.availability === 'notConnected' ? (
    t('settings.helpNotConnected')
  ) : null;

  return (
    <>
      <Row label={t('settings.helpFeedback')} hint={feedbackLine}>
        <button
          type="button"
          disabled={!ready}
          onClick={() => {
            setSent(false);
            setOpen(true);
          }}
        >
          {t('settings.helpSendFeedback')}
        </button>
      </Row>
      <Row label={t('settings.helpEmail')} hint={<SupportLink />}>
        <CopyButton text={SUPPORT} label={`${t('settings.copy')} ${SUPPORT}`} />
      </Row>
      <Row label={t('settings.helpDetails')} hint={view?.details ?? null}>
        <CopyButton text={view?.details ?? ''} label={`${t('settings.copy')} ${t('settings.helpDetails')}`} />
      </Row>
      {open && (
        <FeedbackSheet
          view={view}
          prepare={prepare}
          onClose={() => setOpen(false)}
          onSent={() => {
            setOpen(false);
            setSent(true);
          }}
        />
      )}
    </>
  );
}
