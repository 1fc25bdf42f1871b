// How the pages name a library of "libraries_view": the own one by this computer, a folder or
// server library by its own name when it has one.
const FALLBACK = {
  local: 'orlumoLibrary.local',
  folder: 'orlumoLibrary.folder',
  server: 'orlumoLibrary.server',
};

export function libraryName(view, t) {
  const library = view?.library;
  if (library !== 'local' && typeof view?.name === 'string' && view.name !== '') return view.name;
  return t(FALLBACK[library] ?? FALLBACK.local);
}
