import '../run-card/document.css';
import { mountRunCard } from '../run-card/mount.jsx';

mountRunCard();
