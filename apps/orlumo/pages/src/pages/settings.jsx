import '../settings/settings.css';
import { mount } from '../shared/mount.jsx';
import { t } from '../shared/words.js';
import { Frame, entriesIn } from '../settings/frame.jsx';
import { APP_SECTIONS, ENTRIES } from '../settings/sections.js';
import { useAppIdentity } from '../settings/app-name.js';

function Settings() {
  const { name, version } = useAppIdentity();
  return <Frame entries={entriesIn(APP_SECTIONS, ENTRIES)} appName={name} appVersion={version} />;
}

document.title = t('settings.title');
document.documentElement.dataset.system = 'macos';
mount(Settings);
