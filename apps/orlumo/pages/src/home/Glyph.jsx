// The home page's glyphs: small line drawings in the text colour, hidden from assistive
// technology (the buttons carrying them have their own names).
const PATHS = {
  dot: <circle cx="10" cy="10" r="6" fill="currentColor" stroke="none" />,
  square: <rect x="5" y="5" width="10" height="10" rx="2" fill="currentColor" stroke="none" />,
  recapture: (
    <>
      <path d="M4 10a6 6 0 1 0 1.8-4.3" />
      <path d="M4 3.5v3.2h3.2" />
      <circle cx="10" cy="10" r="2.2" fill="currentColor" stroke="none" />
    </>
  ),
  restart: (
    <>
      <path d="M15.5 7.5A6 6 0 1 0 16 11" />
      <path d="M16.5 3.5v4h-4" />
    </>
  ),
  screen: (
    <>
      <rect x="2.5" y="3.5" width="15" height="10" rx="1.5" />
      <path d="M7 16.5h6M10 13.5v3" />
    </>
  ),
  screenRecording: (
    <>
      <rect x="2.5" y="3.5" width="15" height="10" rx="1.5" />
      <circle cx="10" cy="8.5" r="2.2" fill="currentColor" stroke="none" />
      <path d="M7 16.5h6" />
    </>
  ),
  accessibility: (
    <>
      <circle cx="10" cy="4" r="1.6" fill="currentColor" stroke="none" />
      <path d="M4 7.5l6 1.2 6-1.2M10 8.7v3.8M10 12.5l-3 4.5M10 12.5l3 4.5" />
    </>
  ),
  app: (
    <>
      <rect x="3" y="3" width="6" height="6" rx="1.5" />
      <rect x="11" y="3" width="6" height="6" rx="1.5" />
      <rect x="3" y="11" width="6" height="6" rx="1.5" />
      <rect x="11" y="11" width="6" height="6" rx="1.5" />
    </>
  ),
  window: (
    <>
      <rect x="2.5" y="4" width="15" height="12" rx="1.5" />
      <path d="M2.5 7.5h15" />
    </>
  ),
  display: (
    <>
      <rect x="2.5" y="3.5" width="15" height="10" rx="1.5" />
      <path d="M7 16.5h6M10 13.5v3" />
    </>
  ),
  chevrons: <path d="M7 8l3-3 3 3M7 12l3 3 3-3" />,
  check: <path d="M5 10.5l3.2 3L15 6.5" />,
  library: (
    <>
      <path d="M4 3.5v13M7.5 3.5v13" />
      <path d="M11 4.2l3.4-.9 2.6 12.6-3.4.9z" />
    </>
  ),
  gear: (
    <>
      <path d="M16.15 8.63 L18.13 8.94 L18.13 11.06 L16.15 11.37 L15.32 13.38 L16.50 15.00 L15.00 16.50 L13.38 15.32 L11.37 16.15 L11.06 18.13 L8.94 18.13 L8.63 16.15 L6.62 15.32 L5.00 16.50 L3.50 15.00 L4.68 13.38 L3.85 11.37 L1.87 11.06 L1.87 8.94 L3.85 8.63 L4.68 6.62 L3.50 5.00 L5.00 3.50 L6.62 4.68 L8.63 3.85 L8.94 1.87 L11.06 1.87 L11.37 3.85 L13.38 4.68 L15.00 3.50 L16.50 5.00 L15.32 6.62Z" />
      <circle cx="10" cy="10" r="2.4" />
    </>
  ),
  moon: <path d="M15.5 12.5A6.5 6.5 0 0 1 7.5 4.5a6.5 6.5 0 1 0 8 8z" />,
  record: (
    <>
      <circle cx="10" cy="10" r="7" />
      <circle cx="10" cy="10" r="3.2" fill="currentColor" stroke="none" />
    </>
  ),
  journeys: (
    <>
      <circle cx="5" cy="15" r="2" />
      <circle cx="15" cy="5" r="2" />
      <path d="M7 15h5.5a2.5 2.5 0 0 0 0-5h-5a2.5 2.5 0 0 1 0-5H13" />
    </>
  ),
  search: (
    <>
      <circle cx="8.5" cy="8.5" r="5" />
      <path d="M12.2 12.2l4.3 4.3" />
    </>
  ),
  play: <path d="M6.5 4.5v11l9-5.5z" fill="currentColor" stroke="none" />,
  close: <path d="M5.5 5.5l9 9M14.5 5.5l-9 9" />,
};

export function Glyph({ name, class: className = '' }) {
  return (
    <svg
      class={`home-glyph ${className}`}
      viewBox="0 0 20 20"
      width="20"
      height="20"
      fill="none"
      stroke="currentColor"
      stroke-width="1.6"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {PATHS[name] ?? PATHS.dot}
    </svg>
  );
}

export function Spinner() {
  return <span class="home-spinner" aria-hidden="true" />;
}
