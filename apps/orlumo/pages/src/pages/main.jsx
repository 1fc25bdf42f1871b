import { mount } from '../shared/mount.jsx';
import { ReviewPage } from '../review/ReviewPage.jsx';

mount(ReviewPage);
