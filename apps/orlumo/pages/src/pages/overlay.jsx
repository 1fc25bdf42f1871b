import { mount } from '../shared/mount.jsx';

mount(() => null, { alwaysDark: true });
