// The names the pages give the three libraries: the own one by this computer, the folder and
// the server ones by what they are called, else by their kind.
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
