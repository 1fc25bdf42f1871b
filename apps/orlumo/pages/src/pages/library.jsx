import { mount } from '../shared/mount.jsx';
import { LibraryPage } from '../library/LibraryPage.jsx';
import { systemName } from '../shared/keys.js';

// Styles may differ by system; the document says which one it runs on before the first paint.
document.documentElement.dataset.os = systemName();
mount(LibraryPage);
