import { mount } from '../shared/mount.jsx';
import { PaneCard } from '../pane-card/PaneCard.jsx';

document.documentElement.dataset.system = 'macos';
mount(PaneCard);
