import { useEffect, useRef } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke } from '@travoline/recorder-ui/shell';
import { useUpdateState, windowView } from '../shared/update-state.js';

const COMMANDS = { dismiss: 'dismiss_update', install: 'install_update' };

function act(action) {
  invoke(COMMANDS[action]).catch(() => {});
}

// The product's mark.
function ProductIcon() {
  return (
    <svg class="update-icon" viewBox="0 0 64 64" aria-hidden="true">
      <rect x="2" y="2" width="60" height="60" rx="14" fill="#0969da" />
      <path d="M18 20h28M18 32h20M18 44h12" stroke="#fff" stroke-width="6" stroke-linecap="round" />
      <circle cx="45" cy="44" r="6" fill="#fff" />
    </svg>
  );
}

function Progress({ progress, label }) {
  if (progress === 'moving') return <progress key="moving" class="update-progress" aria-label={label} />;
  return <progress key="known" class="update-progress" max="100" value={Math.round(progress * 100)} aria-label={label} />;
}

// The update window's page: the offer, the download and the outcome, from the native state.
export function UpdatePage() {
  const { t } = useWords();
  const state = useUpdateState();
  const primary = useRef(null);
  const view = state ? windowView(state, t) : null;
  const phase = state?.phase ?? null;

  useEffect(() => {
    primary.current?.focus();
  }, [phase]);

  const dismissable = !!view?.buttons.some((b) => b.action === 'dismiss');
  useEffect(() => {
    if (!dismissable) return undefined;
    const escape = (e) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      act('dismiss');
    };
    window.addEventListener('keydown', escape);
    return () => window.removeEventListener('keydown', escape);
  }, [dismissable]);

  if (!view) return <div class="update" />;
  return (
    <div class="update">
      <ProductIcon />
      <div class="update-body">
        <h1 class="update-heading">{view.heading}</h1>
        {view.line && <p class="update-line">{view.line}</p>}
        {view.progress !== null && <Progress progress={view.progress} label={view.heading} />}
        {view.notes && (
          <div class="update-notes" tabIndex={0}>
            {view.notes}
          </div>
        )}
        {view.buttons.length > 0 && (
          <div class="update-buttons">
            {view.buttons.map((b) => (
              <button
                type="button"
                key={b.action + b.variant}
                class={b.variant === 'primary' ? 'primary' : ''}
                ref={b.variant === 'primary' ? primary : undefined}
                onClick={() => act(b.action)}
              >
                {b.label}
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
