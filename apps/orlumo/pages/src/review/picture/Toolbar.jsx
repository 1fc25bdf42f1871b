// The picture's toolbar: one tool at a time, the zoom tool's note, and the status of a text
// search or a covering run.
import { useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';

export const TOOLS = [
  ['redact', 'review.toolRedact'],
  ['zoom', 'review.toolZoom'],
  ['arrow', 'review.toolArrow'],
  ['box', 'review.toolBox'],
  ['number', 'review.toolNumber'],
];

// The status beside the tools, or null.
export function toolStatus(t, { searching, progress }) {
  if (searching) return t('review.finding');
  if (progress) return t('review.blurring', { done: Math.min(progress.done + 1, progress.total), total: progress.total });
  return null;
}

// A small button whose note shows while it is pressed, hovered or focused.
export function Hint({ label, text }) {
  const [open, setOpen] = useState(false);
  return (
    <span class="review-hint-box" onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      <button
        type="button"
        class="review-hint-button"
        aria-label={label}
        aria-expanded={open}
        title={text}
        onClick={() => setOpen(!open)}
        onFocus={() => setOpen(true)}
        onBlur={() => setOpen(false)}
      >
        i
      </button>
      {open && (
        <span class="review-hint-note" role="tooltip">
          {text}
        </span>
      )}
    </span>
  );
}

export function PictureTools({ tool, setTool, zoomEnabled, status }) {
  const { t } = useWords();
  const zoomName = t('review.toolZoom');
  const onKeyDown = (e) => {
    if (e.key !== 'Escape' || !tool) return;
    e.preventDefault();
    setTool(null);
  };
  return (
    <div class="picture-toolbar" onKeyDown={onKeyDown}>
      <div class="picture-tools" role="group" aria-label={t('review.pictureTools')}>
        {TOOLS.map(([name, key]) => (
          <button
            key={name}
            type="button"
            class={`picture-tool ${tool === name ? 'picture-tool-on' : ''}`}
            aria-pressed={tool === name}
            disabled={name === 'zoom' && !zoomEnabled}
            onClick={() => setTool(tool === name ? null : name)}
          >
            {t(key)}
          </button>
        ))}
        <Hint label={t('review.about', { name: zoomName })} text={t(zoomEnabled ? 'review.zoomNote' : 'review.zoomOffNote')} />
      </div>
      {status && (
        <span class="picture-status" role="status">
          <span class="review-spinner" aria-hidden="true" />
          {status}
        </span>
      )}
    </div>
  );
}
