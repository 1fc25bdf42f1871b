// Keeps the webview's own right-click menu (which offers Reload) out of every page, except
// over a field that takes text, where the system's Cut, Copy and Paste stay.
(() => {
  const textInputTypes = ['', 'text', 'search', 'email', 'url', 'tel', 'password', 'number'];
  const takesText = (target) => {
    if (!(target instanceof Element)) return false;
    const field = target.closest('input, textarea, [contenteditable]');
    if (!field) return false;
    const tag = field.tagName.toLowerCase();
    if (tag === 'input') return textInputTypes.includes((field.getAttribute('type') || '').toLowerCase());
    if (tag === 'textarea') return true;
    return field.getAttribute('contenteditable') !== 'false';
  };
  document.addEventListener(
    'contextmenu',
    (event) => {
      if (!takesText(event.target)) event.preventDefault();
    },
    true,
  );
})();
