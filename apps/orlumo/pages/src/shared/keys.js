// Keys and pointer clicks that differ by system: the primary modifier is Command on macOS and
// Control elsewhere.

// The system the page runs on, as the document's styles and the primary modifier see it.
export function systemName(nav = globalThis.navigator) {
  const text = `${nav?.userAgentData?.platform ?? ''} ${nav?.platform ?? ''} ${nav?.userAgent ?? ''}`;
  if (/Mac/i.test(text)) return 'macos';
  if (/Win/i.test(text)) return 'windows';
  return 'linux';
}

// Whether a key or pointer event holds the primary modifier.
export function isPrimary(event, system = systemName()) {
  return system === 'macos' ? !!event?.metaKey : !!event?.ctrlKey;
}
