// The application's icon as the pages draw it.
export function AppIcon({ size = 55, class: className = 'app-icon', id = 'app-icon-fill' }) {
  return (
    <svg class={className} viewBox="0 0 55 55" width={size} height={size} aria-hidden="true">
      <defs>
        <linearGradient id={id} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="#36c9b4" />
          <stop offset="1" stop-color="#1f8e7e" />
        </linearGradient>
      </defs>
      <rect x="2" y="2" width="51" height="51" rx="12" fill={`url(#${id})`} />
      <rect x="13" y="15" width="29" height="21" rx="3" fill="none" stroke="#fff" stroke-width="3" />
      <path d="M20 42h15" stroke="#fff" stroke-width="3" stroke-linecap="round" />
      <circle cx="27.5" cy="25.5" r="3.5" fill="#fff" />
    </svg>
  );
}
