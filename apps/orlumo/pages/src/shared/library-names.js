// The names the pages give the three libraries (the own one by this computer, the folder and
// the server ones by what they are called, else by their kind) and the names typed for
// collections.
export const LIBRARIES = ['local', 'folder', 'server'];

const FALLBACK = {
  local: 'orlumoLibrary.local',
  folder: 'orlumoLibrary.folder',
  server: 'orlumoLibrary.server',
};

// `view` is a library view (its "library" and "name"), or just the library's string.
export function libraryName({ t }, view) {
  const library = typeof view === 'string' ? view : view?.library;
  const named = typeof view === 'object' && typeof view?.name === 'string' && view.name !== '' ? view.name : null;
  if (library === 'local' || !Object.hasOwn(FALLBACK, library ?? '')) return t(FALLBACK.local);
  return named ?? t(FALLBACK[library]);
}

// A name typed into a field: runs of white space as one space, the ends trimmed.
export const cleanName = (text) => String(text ?? '').replace(/\p{White_Space}+/gu, ' ').trim();

// The most a typed collection name holds.
export const COLLECTION_NAME_MAX = 64;
