// The card beside the step's control: the step card, the problem card and the completion card.
import { useMemo } from 'preact/hooks';
import { eyebrowOf } from './content.js';
import { Glyph, IconText, InfoButton, Progress, QuotedText, ShotPicture } from './parts.jsx';

export const progressOf = (view) => Math.round((view.step / Math.max(1, view.steps)) * 100);

function Note({ note, view, t, tip }) {
  return (
    <p class="card-note" data-info={note.info ? '' : undefined}>
      <span class="card-note-text">
        {note.info ? <QuotedText text={note.text} /> : <IconText text={note.text} app={view.app} icon={view.appIcon} />}
      </span>
      {note.more && <InfoButton label={t('panels.aboutStep')} content={<QuotedText text={note.more} />} tip={tip} />}
    </p>
  );
}

function Keys({ view }) {
  const held = view.keysHeld ?? [];
  return (
    <p class="card-keys" data-done={view.keysDone ? '' : undefined}>
      {view.keys.map((key, i) => (
        <kbd key={i} class="key" data-lit={held.includes(key) || view.keysDone ? '' : undefined}>
          {key}
        </kbd>
      ))}
    </p>
  );
}

// The step card, or the problem card; `content` from contentOf.
export function StepCard({ view, content, contentKey, t, tip, onPress, onMinimize, onOpenShot }) {
  const problem = content.kind === 'problem';
  return (
    <div class="card-face" data-kind={content.kind}>
      <div class="card-head">
        <span class="card-eyebrow">{eyebrowOf(view, t)}</span>
        {!problem && (
          <button type="button" class="card-minimize" aria-label={t('panels.minimize')} title={t('panels.minimize')}
            onClick={onMinimize}>
            <Glyph name="minimize" />
          </button>
        )}
      </div>
      <div class="card-body" key={contentKey}>
        <h2 class="card-title">{content.title}</h2>
        {view.phase === 'told' && (view.keys ?? []).length > 0 && <Keys view={view} />}
        {!problem && view.description && (
          <p class="card-description">
            <IconText text={view.description} app={view.app} icon={view.appIcon} />
          </p>
        )}
        {content.note && <Note note={content.note} view={view} t={t} tip={tip} />}
        {content.action && (
          <div class="card-actions">
            <button type="button" class="card-action" data-press={content.action.press}
              onClick={() => onPress(content.action.press)}>
              {content.action.text}
            </button>
            {content.action.more && (
              <InfoButton label={t('panels.aboutStep')} content={<QuotedText text={content.action.more} />} tip={tip} />
            )}
          </div>
        )}
        {content.shot && (
          <button type="button" class="card-shot" title={t('panels.clickToExpand')} onClick={onOpenShot}>
            <ShotPicture src={view.shot} rect={view.shotRect} click={view.shotClick} />
          </button>
        )}
      </div>
      {!problem && <Progress class="card-progress" value={progressOf(view)} />}
    </div>
  );
}

const CONFETTI = ['#2dd4bf', '#7dd3c8', '#f59e0b', '#0f766e', '#38bdf8'];

// Fourteen pieces, each thrown 60 to 130 points in its own direction and spun.
export function confetti(random = Math.random) {
  return Array.from({ length: 14 }, (_, i) => {
    const angle = random() * 2 * Math.PI;
    const distance = 60 + random() * 70;
    return {
      colour: CONFETTI[i % CONFETTI.length],
      dx: Math.round(Math.cos(angle) * distance),
      dy: Math.round(Math.sin(angle) * distance),
      spin: Math.round((random() * 2 - 1) * 540),
    };
  });
}

export function CompletionCard({ t, shownAt }) {
  const pieces = useMemo(() => confetti(), [shownAt]);
  return (
    <>
      <div class="confetti" aria-hidden="true">
        {pieces.map((p, i) => (
          <span key={i} class="confetti-piece"
            style={{ background: p.colour, '--dx': `${p.dx}px`, '--dy': `${p.dy}px`, '--spin': `${p.spin}deg` }} />
        ))}
      </div>
      <div class="card-face completion" data-kind="done">
        <svg class="completion-check" viewBox="0 0 40 40" width="40" height="40" aria-hidden="true">
          <circle cx="20" cy="20" r="19" fill="#0f766e" />
          <path d="M12 20.5l5.5 5.5L28.5 14" fill="none" stroke="#fff" stroke-width="3.2" stroke-linecap="round"
            stroke-linejoin="round" />
        </svg>
        <div class="completion-words">
          <h2 class="card-title">{t('panels.complete')}</h2>
          <p class="card-description">{t('panels.completeLine')}</p>
        </div>
      </div>
    </>
  );
}
