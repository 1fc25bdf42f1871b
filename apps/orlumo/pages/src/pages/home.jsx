import { mount } from '../shared/mount.jsx';
import { HomePage } from '../home/HomePage.jsx';

// Styles may differ by system; the document says which one it runs on before the first paint.
function systemName(nav = globalThis.navigator) {
  const text = `${nav?.userAgentData?.platform ?? ''} ${nav?.platform ?? ''} ${nav?.userAgent ?? ''}`;
  if (/Mac/i.test(text)) return 'macos';
  if (/Win/i.test(text)) return 'windows';
  return 'linux';
}

document.documentElement.dataset.os = systemName();
mount(HomePage);
