import { mount } from '../shared/mount.jsx';
import { t } from '../shared/words.js';
import { RailPage } from '../overlay/RailPage.jsx';

document.title = t('native.recordingWindow');
document.documentElement.dataset.system = 'macos';
mount(RailPage, { alwaysDark: true });
