import { useEffect, useMemo } from 'preact/hooks';

// A dialog's work made once while its sheet is up: it hears the page's Escape, and it stops as
// soon as the sheet starts to close (not after the closing animation) or goes away.
export function useDialogWork(library, make, closing) {
  const work = useMemo(make, []);
  useEffect(() => {
    const unset = library.setEscape(work.escape);
    return () => {
      unset();
      work.stop();
    };
  }, []);
  useEffect(() => {
    if (closing) work.stop();
  }, [closing]);
  return work;
}
