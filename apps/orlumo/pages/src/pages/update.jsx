import '../settings/settings.css';
import '../update/update.css';
import { mount } from '../shared/mount.jsx';
import { t } from '../shared/words.js';
import { UpdatePage } from '../update/UpdatePage.jsx';

document.title = t('update.title');
mount(UpdatePage);
