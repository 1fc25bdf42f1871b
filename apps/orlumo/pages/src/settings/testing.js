// Page tests only: a native side that answers every read of the Settings page, and the page's
// shared state made afresh.
import { resetAppIdentityForTests } from './app-name.js';
import { resetLibrariesForTests } from './library.jsx';
import { resetNeverListForTests } from './recording.jsx';
import { resetPermissionsForTests } from './permissions.jsx';
import { resetRedactionForTests } from './redaction.jsx';
import { resetServerSectionForTests } from './server/ServerBlock.jsx';

export const UPDATE_IDLE = {
  updater: true,
  current: '1.5.1',
  phase: 'idle',
  version: null,
  notes: null,
  downloaded: 0,
  total: null,
  reason: null,
};
export const HELP_READY = {
  app: 'orlumo',
  sender: { availability: 'ready', replyTo: null, asksReplyTo: true },
  supportEmail: 'support@travoline.example',
  details: 'Travoline Orlumo 1.5.1, macOS 12, English',
};

export function resetPageState() {
  resetAppIdentityForTests();
  resetLibrariesForTests();
  resetNeverListForTests();
  resetPermissionsForTests();
  resetRedactionForTests();
  resetServerSectionForTests();
}

export function answerEverything(shell, overrides = {}) {
  const answers = {
    'plugin:app|name': 'Travoline Orlumo',
    'plugin:app|version': '1.5.1',
    take_settings_section: null,
    app_language: { chosen: 'system', system: 'en', next: 'en', inUse: 'en' },
    app_appearance: 'system',
    open_at_login_state: 'off',
    outline_shown: true,
    crash_reports: true,
    rail_shown: true,
    shortcuts: {
      record: { keys: 'Ctrl+Alt+Cmd+R', registered: true },
      pause: { keys: 'Ctrl+Alt+Cmd+P', registered: true },
    },
    shortcut_steps: { on: false, granted: true },
    full_resolution: false,
    never_recorded_apps: { apps: [] },
    unblurred_kinds: [],
    data_masking: false,
    libraries_view: [{ library: 'local', on: true, guides: 3 }],
    library_server: null,
    managed_join: null,
    opened_join_link: null,
    permission_state: { screen_recording: true, accessibility: true },
    capture_readiness: { status: 'ready' },
    ai_settings: { provider: null, model: '', baseUrl: null, keyHint: null },
    automatic_updates: true,
    update_state: UPDATE_IDLE,
    help_view: HELP_READY,
    take_feedback_ask: false,
    ...overrides,
  };
  for (const [name, answer] of Object.entries(answers)) shell.handle(name, () => answer);
}

// A promise the test settles by hand.
export function later() {
  let resolve;
  let reject;
  const promise = new Promise((y, n) => {
    resolve = y;
    reject = n;
  });
  return { promise, resolve, reject };
}
