// The library page's small line icons, drawn in the text colour.
const PATHS = {
  local: 'M3 5.5A1.5 1.5 0 0 1 4.5 4h11A1.5 1.5 0 0 1 17 5.5v7a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 3 12.5zM7 16.5h6M10 14v2.5',
  folder: 'M2.5 6A1.5 1.5 0 0 1 4 4.5h3.6l1.6 1.8H16A1.5 1.5 0 0 1 17.5 7.8v7A1.5 1.5 0 0 1 16 16.3H4a1.5 1.5 0 0 1-1.5-1.5z',
  server: 'M4 4.5h12v4H4zM4 11.5h12v4H4zM6.5 6.5h.01M6.5 13.5h.01',
  all: 'M3.5 3.5h5v5h-5zM11.5 3.5h5v5h-5zM3.5 11.5h5v5h-5zM11.5 11.5h5v5h-5z',
  collection: 'M4 6.5h12v9.5H4zM5.5 4h9M6.5 6.5V4',
  waiting: 'M10 3.5a6.5 6.5 0 1 1 0 13 6.5 6.5 0 0 1 0-13zM10 6.5V10l2.5 1.5',
  more: 'M5 10h.01M10 10h.01M15 10h.01',
  search: 'M8.5 3.5a5 5 0 1 1 0 10 5 5 0 0 1 0-10zM12.2 12.2 16.5 16.5',
  clear: 'M6 6l8 8M14 6l-8 8',
  check: 'M5 10.5l3.2 3L15 6.5',
  chevron: 'M8 5.5l4.5 4.5L8 14.5',
  plus: 'M10 4.5v11M4.5 10h11',
  warning: 'M10 3.5 17 16H3zM10 8.5v3.5M10 14h.01',
  bin: 'M4.5 6h11M8 6V4.5h4V6M6 6l.8 10h6.4L14 6M8.5 9v4.5M11.5 9v4.5',
  import: 'M10 3.5v9M6.5 9 10 12.5 13.5 9M4 14.5v2h12v-2',
  export: 'M10 12.5v-9M6.5 7 10 3.5 13.5 7M4 14.5v2h12v-2',
  translate: 'M3.5 5h8M7.5 3.5V5M9.5 5c-.6 3-2.6 5.2-5.5 6.5M5.5 5c.6 2 2 3.7 4 4.8M11 16.5l3-7 3 7M12 14h4',
  done: 'M10 3.5a6.5 6.5 0 1 1 0 13 6.5 6.5 0 0 1 0-13zM7 10.2l2 2 4-4.4',
};

export function Icon({ name, class: className = '' }) {
  const d = PATHS[name] ?? PATHS.all;
  const bold = name === 'more';
  return (
    <svg class={`qx-icon ${className}`} viewBox="0 0 20 20" width="16" height="16" aria-hidden="true" focusable="false">
      <path
        d={d}
        fill="none"
        stroke="currentColor"
        stroke-width={bold ? 2.6 : 1.5}
        stroke-linecap="round"
        stroke-linejoin="round"
      />
    </svg>
  );
}

// A library's icon by its kind.
export const LibraryIcon = ({ library }) => <Icon name={['local', 'folder', 'server'].includes(library) ? library : 'local'} />;
