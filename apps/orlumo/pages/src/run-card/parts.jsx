// Small pieces of the card and the dock: outside text with the app's icon or bold quoted
// names, the (i) buttons, the screenshot with its marks, and the drawn icons.
import { withBoldQuotes, withIcon } from './text-parts.js';

// Text with the app's icon before the first standalone mention of its name.
export function IconText({ text, app, icon }) {
  return withIcon(text ?? '', app, icon).map((p, i) =>
    p.icon ? <img key={i} class="app-icon" src={icon} alt="" draggable={false} /> : p.text,
  );
}

// Text with every quoted name in bold.
export function QuotedText({ text }) {
  return withBoldQuotes(text ?? '').map((p, i) => (p.bold ? <b key={i} class="quoted">{p.text}</b> : p.text));
}

// An (i) button whose tooltip opens on hover, focus or a click.
export function InfoButton({ label, content, tip, class: extra = '' }) {
  const open = (e) => tip.open(e.currentTarget, content);
  return (
    <button
      type="button"
      class={`info ${extra}`.trim()}
      aria-label={label}
      onPointerEnter={open}
      onPointerLeave={tip.close}
      onFocus={open}
      onBlur={tip.close}
      onClick={open}
    >
      <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
        <circle cx="8" cy="8" r="7" fill="none" stroke="currentColor" stroke-width="1.5" />
        <path d="M8 7v4.5M8 4.6v.1" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" />
      </svg>
    </button>
  );
}

const pct = (v) => `${v}%`;

// The progress line along a bottom edge, at `value` percent.
export function Progress({ class: which, value }) {
  return (
    <span class={`progress ${which}`} aria-hidden="true">
      <span class="progress-bar" style={{ width: pct(value) }} />
    </span>
  );
}

// The recorded screenshot with the recorded target's frame and the click's dot, in percent.
export function ShotPicture({ src, rect, click }) {
  return (
    <span class="shot-picture">
      <img class="shot-image" src={src} alt="" draggable={false} />
      {rect && (
        <span
          class="shot-target"
          style={{ left: pct(rect.x), top: pct(rect.y), width: pct(rect.width), height: pct(rect.height) }}
        />
      )}
      {click && <span class="shot-click" style={{ left: pct(click[0]), top: pct(click[1]) }} />}
    </span>
  );
}

export function Mark() {
  return (
    <svg class="mark" viewBox="0 0 24 24" width="22" height="22" aria-hidden="true">
      <rect x="1" y="1" width="22" height="22" rx="6" fill="#2bb3a0" />
      <path d="M7 12.5l3.2 3.2L17 8.8" fill="none" stroke="#fff" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

export function Glyph({ name }) {
  const paths = {
    back: <path d="M10 3.5L5.5 8l4.5 4.5" />,
    next: <path d="M6 3.5L10.5 8 6 12.5" />,
    pause: <path d="M5.5 3.5v9M10.5 3.5v9" />,
    resume: <path d="M5.5 3.2v9.6L12.5 8z" fill="currentColor" />,
    stop: <rect x="4" y="4" width="8" height="8" rx="1.5" fill="currentColor" />,
    minimize: <path d="M4 8h8" />,
    show: <path d="M3.5 10.5L8 6l4.5 4.5" />,
    close: <path d="M4.5 4.5l7 7M11.5 4.5l-7 7" />,
  };
  return (
    <svg class="glyph" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true" fill="none" stroke="currentColor"
      stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">
      {paths[name]}
    </svg>
  );
}
