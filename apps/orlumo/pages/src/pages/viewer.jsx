import { mount } from '../shared/mount.jsx';
import { ViewerPage } from '../viewer/ViewerPage.jsx';
import { systemName } from '../shared/keys.js';

// Styles may differ by system; the document says which one it runs on before the first paint.
document.documentElement.dataset.os = systemName();
mount(ViewerPage);
