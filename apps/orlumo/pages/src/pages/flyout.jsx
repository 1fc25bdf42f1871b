import { mount } from '../shared/mount.jsx';
import { t } from '../shared/words.js';
import { FlyoutPage } from '../flyout/FlyoutPage.jsx';

document.title = t('native.stepsWindow');
document.documentElement.dataset.system = 'macos';
mount(FlyoutPage, { alwaysDark: true });
