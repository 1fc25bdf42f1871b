import appTable from '../../../settings-sections.json';
import anchorTable from '../../../../../libs/recorder-core/src/recorder_core/settings-anchors.json';
import { general } from './general.jsx';
import { recording } from './recording.jsx';
import { redactionSection } from './redaction.jsx';
import { library } from './library.jsx';
import { ai } from './ai.jsx';
import { permissionsSection } from './permissions.jsx';
import { help } from './help.jsx';

// The application's table gives the sidebar; the recorder's own names the shared sections.
export const APP_SECTIONS = Object.keys(appTable.sections);
export const SHARED_SECTIONS = Object.keys(anchorTable.sections);

// Every section this page has a body for, each in its own file.
export const ENTRIES = [general, recording, redactionSection, library, ai, permissionsSection, help];
