import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { HomePage } from './HomePage.jsx';

const settle = async () => {
  for (let i = 0; i < 4; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
};
const snap = (phase, stepCount = 0, over = {}) => ({ state: { phase, stepCount }, armed: false, place: null, recapturing: null, damaged: null, ...over });
const display = (key, name, x) => ({ key, name, sub: null, place: { x, y: 0, width: 0.5, height: 1 } });

let shell;

// A native side: idle, ready, the screen chosen; `over` replaces answers.
async function open(over = {}) {
  shell = installShellMock();
  const answers = {
    session_state: () => snap('idle'),
    session_steps: () => [],
    capture_readiness: () => ({ status: 'ready', missing: [] }),
    current_target: () => ({ kind: 'screen', displays: 1, display: null, name: null, unready: null, screenOnly: false }),
    recording_targets: () => ({ displays: [display(1, 'Built-in', 0)], apps: [], windows: [] }),
    hide_home: () => null,
    ...over,
  };
  for (const [name, fn] of Object.entries(answers)) shell.handle(name, fn);
  const view = render(
    <WordsContext.Provider value={wordsIn('en')}>
      <HomePage />
    </WordsContext.Provider>,
  );
  await settle();
  return view;
}

const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);
const $ = (view, css) => view.container.querySelector(css);
const $$ = (view, css) => [...view.container.querySelectorAll(css)];
const press = async (node) => {
  fireEvent.click(node);
  await settle();
};
const key = async (node, name) => {
  fireEvent.keyDown(node, { key: name });
  await settle();
};

afterEach(cleanup);

describe('the note through the label rule', () => {
  const NBSP = '\u00A0';
  it.each([
    ['straight quotes', 'Choose "Open Settings" first.', 'Choose "<strong>Open Settings</strong>" first.'],
    ['German quotes', 'Wähle „Einstellungen“ zuerst.', 'Wähle „<strong>Einstellungen</strong>“ zuerst.'],
    ['English curly quotes', 'Choose \u201CSettings\u201D.', 'Choose \u201C<strong>Settings</strong>\u201D.'],
    ['guillemets', 'Choisissez «Réglages».', 'Choisissez «<strong>Réglages</strong>».'],
    ['guillemets with no-break spaces', `Choisissez «${NBSP}Réglages${NBSP}».`, 'Choisissez «&nbsp;<strong>Réglages</strong>&nbsp;».'],
    ['markup', 'No <img src=x onerror=alert(1)> here', 'No &lt;img src=x onerror=alert(1)&gt; here'],
    ['markup inside quotes', 'See "<b>bold</b>"', 'See "<strong>&lt;b&gt;bold&lt;/b&gt;</strong>"'],
  ])('%s', async (_meaning, message, html) => {
    const view = await open();
    shell.emit('home://start-answered', { outcome: 'refused', message });
    await settle();
    expect($(view, '.home-note').innerHTML).toBe(html);
    expect($(view, '.home-note img')).toBe(null);
  });
});

describe('the record view', () => {
  it.each([
    ['idle', snap('idle'), 'Start recording', true],
    ['recording', snap('recording', 0), 'Finish recording', false],
    ['stopped', snap('stopped', 2), 'Record again', true],
  ])('%s: the button and the target button', async (_meaning, snapshot, label, target) => {
    const view = await open({ session_state: () => snapshot });
    expect($(view, '.home-record-button').textContent).toBe(label);
    expect(!!$(view, '.home-target')).toBe(target);
  });

  it('hides the target button for a screen-only target', async () => {
    const view = await open({ current_target: () => ({ kind: 'screen', displays: 1, screenOnly: true }) });
    expect($(view, '.home-target')).toBe(null);
  });

  it('marks an unready target absent and names it in its label', async () => {
    const view = await open({ current_target: () => ({ kind: 'app', name: 'Orders', unready: 'Orders is not open.', icon: null }) });
    const button = $(view, '.home-target');
    expect(button.dataset.absent).toBe('true');
    expect(button.getAttribute('aria-label')).toBe('What to record: Orders is not open');
  });

  it('opens the last recording after hiding the panel', async () => {
    const view = await open({
      session_state: () => snap('stopped', 5),
      session_steps: () => [{ index: 0, seq: 0, capturedAtMs: Date.now() }],
      open_review: () => null,
    });
    expect($(view, '.home-last').textContent).toBe('Last recording5 steps · just now');
    shell.calls.length = 0;
    await press($(view, '.home-last'));
    expect(shell.calls.map((c) => [c.name, c.body])).toEqual([
      ['hide_home', {}],
      ['open_review', { index: 0 }],
    ]);
  });

  it('shows the waiting words of a recapture over its title, and Cancel sends its command', async () => {
    const view = await open({
      session_state: () => snap('stopped', 7, { armed: true, place: { number: 3, total: 7 }, recapturing: 30 }),
      session_steps: () => [{ index: 2, seq: 30, capturedAtMs: 1, title: 'Click Send', nameOverride: null }],
      cancel_attempt: () => null,
    });
    expect($(view, '.home-waiting').textContent).toBe('Recapturing step 3 of 7Click SendCancel');
    expect($(view, '.home-record-button').textContent).toBe('Recapture step 3');
    expect($(view, '.home-last')).toBe(null);
    await press($(view, '.home-waiting button'));
    expect(sent('cancel_attempt')).toEqual([{}]);
  });
});

describe('the chooser on the page', () => {
  it('closes with the first Escape and hides the panel with the second', async () => {
    const view = await open();
    await press($(view, '.home-target'));
    expect($(view, '.chooser [role=radio][aria-checked=true]').textContent).toBe('Screen');
    expect(document.activeElement).toBe($(view, '.chooser [role=radio][aria-checked=true]'));
    await key(document.activeElement, 'Escape');
    expect($(view, '.chooser-layer').getAttribute('aria-hidden')).toBe('true');
    expect(document.activeElement).toBe($(view, '.home-target'));
    expect(sent('hide_home')).toEqual([]);
    await key(document.activeElement, 'Escape');
    expect(sent('hide_home')).toEqual([{}]);
  });

  it('closes and disarms Record again when the window loses the focus', async () => {
    const view = await open({ session_state: () => snap('stopped', 1) });
    await press($(view, '.home-record-button'));
    expect($(view, '.home-note').textContent).toBe('Press again to discard the last recording');
    await press($(view, '.home-target'));
    expect(sent('recording_targets').length).toBe(1);
    fireEvent.blur(window);
    await settle();
    expect($(view, '.home-note')).toBe(null);
    expect($(view, '.chooser-layer').getAttribute('aria-hidden')).toBe('true');
    fireEvent.focus(window);
    await settle();
    expect(sent('capture_readiness').length).toBe(2);
  });

  it('shows nothing when opened during a recording, until the recording ends', async () => {
    const view = await open({ session_state: () => snap('recording', 0) });
    shell.emit('home://choose-target', 'window');
    await settle();
    expect($(view, '.chooser')).toBe(null);
    shell.emit('session://state', snap('stopped', 1));
    await settle();
    expect($(view, '.chooser [role=radio][aria-checked=true]').textContent).toBe('Window');
  });

  it('moves between sides with the arrow keys, wrapping around', async () => {
    const view = await open({ switch_target: ({ kind }) => ({ kind, displays: 1 }) });
    await press($(view, '.home-target'));
    const checked = () => $(view, '.chooser [role=radio][aria-checked=true]').textContent;
    const seen = [];
    for (const name of ['ArrowLeft', 'ArrowDown', 'ArrowRight', 'ArrowUp']) {
      await key(document.activeElement, name);
      seen.push([checked(), document.activeElement.textContent]);
    }
    expect(seen).toEqual([
      ['Window', 'Window'],
      ['Screen', 'Screen'],
      ['App', 'App'],
      ['Screen', 'Screen'],
    ]);
    expect(sent('switch_target').map((b) => b.kind)).toEqual(['window', 'screen', 'app', 'screen']);
    expect($$(view, '.chooser [role=radio]').map((r) => r.tabIndex)).toEqual([0, -1, -1]);
  });

  it.each([
    ['one display: one card, picked as no display', [display(1, 'Built-in', 0)], ['Built-in'], { kind: 'screen', display: null }],
    ['two displays: All displays first, a display by its key', [display(1, 'Left', 0), display(2, 'Right', 0.5)], ['All displays', 'Left', 'Right'], { kind: 'screen', display: 2 }],
  ])('%s', async (_meaning, displays, cards, pick) => {
    const view = await open({
      recording_targets: () => ({ displays, apps: [], windows: [] }),
      choose_target: ({ pick: p }) => ({ kind: 'screen', displays: displays.length, display: p.display, name: 'Right' }),
    });
    await press($(view, '.home-target'));
    const names = $$(view, '.chooser-pane .chooser-card').map((c) => c.querySelector('.chooser-name').textContent);
    expect(names).toEqual(cards);
    expect($(view, '.chooser-cards').classList.contains('chooser-cards-one')).toBe(displays.length === 1);
    await press($$(view, '.chooser-pane .chooser-card').at(-1));
    expect(sent('choose_target')).toEqual([{ pick }]);
    expect($(view, '.chooser-layer').getAttribute('aria-hidden')).toBe('true');
    expect(document.activeElement).toBe($(view, '.home-target'));
  });

  it('tells two apps of one name apart', async () => {
    const view = await open({
      current_target: () => ({ kind: 'app', pid: 11, name: 'Terminal', unready: null, icon: null }),
      recording_targets: () => ({
        displays: [],
        apps: [
          { pid: 10, name: 'Terminal', icon: null },
          { pid: 11, name: 'Terminal', icon: null },
          { pid: 20, name: 'Orders', icon: null },
        ],
        windows: [
          { id: 1, pid: 10, app: 'Terminal', title: '~/src' },
          { id: 2, pid: 11, app: 'Terminal', title: null },
          { id: 3, pid: 20, app: 'Orders', title: 'Orders' },
        ],
      }),
    });
    await press($(view, '.home-target'));
    const rows = $$(view, '.chooser-row').map((r) => [r.textContent, r.getAttribute('aria-current')]);
    expect(rows).toEqual([
      ['Terminal~/src', null],
      ['Terminal1 window', 'true'],
      ['Orders', null],
    ]);
  });

  it('shows the previews that arrive on the window side, and the words when nothing is open', async () => {
    const view = await open({
      current_target: () => ({ kind: 'window', window: 3, name: 'Orders', unready: null }),
      recording_targets: () => ({ displays: [], apps: [{ pid: 20, name: 'Orders', icon: 'qxthumb://localhost/icon' }], windows: [{ id: 3, pid: 20, app: 'Orders', title: null }] }),
      window_previews: () => null,
      switch_target: ({ kind }) => ({ kind, displays: 1, unready: null }),
    });
    await press($(view, '.home-target'));
    const [{ onPicture }] = sent('window_previews');
    shell.send(onPicture.__channel__, { id: 3, url: 'qxthumb://localhost/w3' });
    await settle();
    const card = $(view, '.chooser-card');
    expect(card.textContent).toBe('Orders window');
    expect([...card.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual(['qxthumb://localhost/w3', 'qxthumb://localhost/icon']);
    expect(card.getAttribute('aria-current')).toBe('true');
    await press($$(view, '.chooser [role=radio]')[1]);
    expect($(view, '.chooser-pane:not(.chooser-pane-leaving) .chooser-row').textContent).toBe('Orders');
    await press($$(view, '.chooser [role=radio]')[0]);
    expect($(view, '.chooser-pane:not(.chooser-pane-leaving)').textContent).toBe('');
  });

  it('says an offer that could not be read', async () => {
    const view = await open({ recording_targets: () => shell.refuse('failed'), current_target: () => ({ kind: 'app', name: null, unready: 'x' }) });
    await press($(view, '.home-target'));
    expect($(view, '.chooser-problem').textContent).toBe('Could not list what is open.');
    expect($(view, '.chooser-none')).toBe(null);
  });

  it('returns to the target\u2019s side and says so when a side switch fails', async () => {
    const view = await open({ current_target: () => ({ kind: 'app', pid: 20, name: 'Orders', unready: null }) });
    await press($(view, '.home-target'));
    await press($$(view, '.chooser [role=radio]')[2]);
    expect($(view, '.chooser [role=radio][aria-checked=true]').textContent).toBe('App');
    expect($(view, '.chooser-problem').textContent).toBe('Could not choose that. Try again.');
  });
});

describe('the header, footer and Journeys', () => {
  it('switches tabs with Left and Right, focusing the other tab', async () => {
    const view = await open({ library_journeys: () => shell.refuse('Command library_journeys not found') });
    $(view, '#home-tab-record').focus();
    await key(document.activeElement, 'ArrowRight');
    expect(document.activeElement.id).toBe('home-tab-journeys');
    expect($(view, '.home-empty').textContent).toBe('No journeys for this Mac yetSaved guides that can run on macOS show here.');
    await key(document.activeElement, 'ArrowLeft');
    expect(document.activeElement.id).toBe('home-tab-record');
    expect($(view, '.home-record-button')).not.toBe(null);
  });

  it('arms one journey at a time and filters by words', async () => {
    const view = await open({
      library_journeys: () => [
        { library: 'local', id: 'a', title: 'Send mail', apps: ['Notes'], stepCount: 2 },
        { library: 'folder', id: 'b', title: 'Archive', apps: ['Mail'], stepCount: 1 },
      ],
    });
    await press($(view, '#home-tab-journeys'));
    expect($$(view, '.home-journey-line').map((l) => l.textContent)).toEqual(['Notes · 2 steps', 'Mail · 1 step']);
    await press(view.getByLabelText('Run Send mail'));
    await press(view.getByLabelText('Run Archive'));
    expect($$(view, '.home-journey-armed').length).toBe(1);
    expect(view.getByLabelText('Cancel Archive')).toBeTruthy();
    const search = view.getByLabelText('Search journeys');
    fireEvent.input(search, { target: { value: 'nothing here' } });
    await settle();
    expect($(view, '.home-empty').textContent).toBe('No journeys matchTry another word.');
  });

  it.each([
    ['Settings', [['hide_home', {}], ['open_settings', { section: null }]]],
    ['Dark appearance', [['set_app_appearance', { chosen: 'dark' }]]],
  ])('%s sends its commands', async (label, want) => {
    const view = await open({ open_settings: () => null, set_app_appearance: () => null });
    document.documentElement.dataset.theme = 'light';
    shell.calls.length = 0;
    await press(view.getByLabelText(label));
    expect(shell.calls.map((c) => [c.name, c.body])).toEqual(want);
  });

  it('hides the panel once the library opened, and not when it failed', async () => {
    const view = await open({ open_library: () => null });
    shell.calls.length = 0;
    await press($(view, '.home-library'));
    expect(shell.calls.map((c) => c.name)).toEqual(['open_library', 'hide_home']);
    shell.handle('open_library', () => shell.refuse('no'));
    shell.calls.length = 0;
    await press($(view, '.home-library'));
    expect(shell.calls.map((c) => c.name)).toEqual(['open_library']);
  });
});
