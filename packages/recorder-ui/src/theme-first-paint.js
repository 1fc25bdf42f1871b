// The theme rule before the first paint, for a page that loads it as a classic script in its
// head: the document is marked as followTheme marks it, so the page never shows the other theme
// for a moment. followTheme then keeps it current.
document.documentElement.dataset.theme = window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
