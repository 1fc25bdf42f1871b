import { mount } from '../shared/mount.jsx';
import { t } from '../shared/words.js';
import { SetupPage } from '../setup/SetupPage.jsx';

document.title = t('orlumoHome.setupTitle');
document.documentElement.dataset.system = 'macos';
mount(SetupPage);
