// The pages' theme rule: the document is marked "dark" or "light" (its data-theme) from the
// webview's colour-scheme answer, which follows the application's theme, and follows its
// changes, inside a view transition when the page shows and motion is welcome.
export function followTheme({ doc = document, win = window, always } = {}) {
  const root = doc.documentElement;
  if (always) {
    root.dataset.theme = always;
    return () => {};
  }
  const scheme = win.matchMedia('(prefers-color-scheme: dark)');
  const apply = () => {
    root.dataset.theme = scheme.matches ? 'dark' : 'light';
  };
  apply();
  const changed = () => {
    const still = win.matchMedia('(prefers-reduced-motion: reduce)').matches;
    if (typeof doc.startViewTransition === 'function' && doc.visibilityState === 'visible' && !still) {
      doc.startViewTransition(apply);
    } else {
      apply();
    }
  };
  scheme.addEventListener('change', changed);
  return () => scheme.removeEventListener('change', changed);
}
