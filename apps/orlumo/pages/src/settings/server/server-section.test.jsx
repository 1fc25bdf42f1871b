// The library server block of Settings on the shell mock: the row and its notes by pairing,
// reach and enrolment, the leave dialog, the join page with its waiting view, the invite page
// and join links.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render as preactRender } from 'preact';
import { act, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../../shared/words.js';
import { Frame, entriesIn } from '../frame.jsx';
import { APP_SECTIONS, ENTRIES } from '../sections.js';
import { answerEverything, later, resetPageState } from '../testing.js';
import { choiceAfter } from './JoinPage.jsx';

const words = wordsIn('en');
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const settleAll = async () => {
  for (let i = 0; i < 4; i += 1) await settle();
};

let shell;
const shown = [];
async function show({ library = true } = {}) {
  const r = render(
    <WordsContext.Provider value={words}>
      <Frame entries={entriesIn(APP_SECTIONS, ENTRIES)} appName="Travoline Orlumo" />
    </WordsContext.Provider>,
  );
  shown.push(r.container);
  await settleAll();
  if (!library) return r;
  fireEvent.click([...r.container.querySelectorAll('.settings-nav')].find((b) => b.textContent.endsWith('Library')));
  await settleAll();
  return r;
}
const count = (name) => shell.calls.filter((c) => c.name === name).length;
const lastCall = (name) => shell.calls.filter((c) => c.name === name).at(-1);


const view = (over = {}) => ({
  name: 'Shelf',
  address: 'nas.local:7443',
  device: 'Desk',
  reach: 'inStep',
  waiting: [],
  keptHere: [],
  managed: false,
  ...over,
});
const enrolment = (kind, extra = {}) => ({ address: 'nas.local:7443', state: { kind, ...extra } });

const row = (r) => r.container.querySelector('.server-row');
const rowButtons = (r) => [...row(r).querySelectorAll('.settings-row-control button')].map((b) => b.textContent);
const notes = (r) => [...r.container.querySelectorAll('.server-note')].map((n) => n.textContent);
const openPage = (r) => r.container.querySelector('.settings-page.open');
const button = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent === text);

beforeEach(() => {
  shell = installShellMock();
  resetPageState();
  answerEverything(shell, {
    libraries_view: [
      { library: 'local', on: true, guides: 3 },
      { library: 'server', on: true, guides: 0 },
    ],
    computer_name: 'Desk Mac',
    find_servers: [],
  });
});
afterEach(async () => {
  for (const c of shown.splice(0)) await act(() => preactRender(null, c));
});

describe('the server row', () => {
  const cases = [
    { meaning: 'not paired', server: null, managed: null, label: 'Travoline Library', buttons: ['Join…'], notes: [] },
    { meaning: 'enrolling', server: null, managed: enrolment('joining'), line: 'Joining…', buttons: [], notes: [] },
    {
      meaning: 'waiting for the admin',
      server: null,
      managed: enrolment('waiting', { serverName: 'Shelf', code: '123 456' }),
      line: 'Waiting for approval. The admin page shows code 123 456.',
      buttons: [],
      notes: [],
    },
    {
      meaning: 'enrolment unreachable',
      server: null,
      managed: enrolment('unreachable'),
      line: 'The server can’t be reached. Orlumo tries again in a few minutes.',
      buttons: [],
      notes: [],
    },
    ...[
      ['nameTaken', 'Another device already joined under this name. Ask the server’s admin to disconnect it.'],
      ['turnedAway', 'The admin declined the request.'],
      ['ranOut', 'The request expired before it was approved. Try again.'],
      ['failed', 'This Mac couldn’t join the server. Try again.'],
    ].map(([kind, line]) => ({
      meaning: `enrolment ended: ${kind}`,
      server: null,
      managed: enrolment(kind),
      line,
      buttons: ['Ask again'],
      notes: [],
    })),
    { meaning: 'paired and online', server: view(), label: 'Shelf', reach: 'Online', buttons: ['Invite…', 'Leave'], notes: [] },
    { meaning: 'paired, no server name', server: view({ name: null }), label: 'nas.local:7443', reach: 'Online', buttons: ['Invite…', 'Leave'], notes: [] },
    { meaning: 'paired, connecting', server: view({ reach: 'unknown' }), label: 'Shelf', reach: 'Connecting…', buttons: ['Invite…', 'Leave'], notes: [] },
    { meaning: 'paired, unreachable', server: view({ reach: 'unreachable' }), label: 'Shelf', reach: 'Can’t connect', buttons: ['Invite…', 'Leave'], notes: [] },
    {
      meaning: 'disconnected',
      server: view({ reach: 'unpaired' }),
      label: 'Shelf',
      reach: 'Disconnected from this Mac',
      buttons: ['Leave'],
      notes: ['This Mac was disconnected from the server. Leave, then join again.'],
    },
    {
      meaning: 'disconnected, managed',
      server: view({ reach: 'unpaired', managed: true }),
      label: 'Shelf',
      buttons: ['Join again'],
      notes: [
        'This Mac was disconnected from the server. Choose "Join again" to join it again.',
        'Your organisation manages this server.',
      ],
    },
    {
      meaning: 'another certificate',
      server: view({ reach: 'notTheServer' }),
      label: 'Shelf',
      reach: 'Can’t confirm the server',
      buttons: ['Leave'],
      notes: ['Travoline Orlumo can’t confirm this is the same server you joined. Leave, then join again.'],
    },
    {
      meaning: 'another certificate, managed',
      server: view({ reach: 'notTheServer', managed: true }),
      label: 'Shelf',
      buttons: ['Join again'],
      notes: [
        'Travoline Orlumo can’t confirm this is the same server you joined. Choose "Join again" to join it again.',
        'Your organisation manages this server.',
      ],
    },
    { meaning: 'managed and online', server: view({ managed: true }), label: 'Shelf', buttons: ['Invite…'], notes: ['Your organisation manages this server.'] },
  ];
  it.each(cases.map((c) => [c.meaning, c]))('%s', async (_meaning, c) => {
    shell.handle('library_server', () => c.server);
    shell.handle('managed_join', () => c.managed ?? null);
    const r = await show();
    const text = row(r).querySelector('.settings-row-text');
    if (c.label) expect(text.querySelector('.settings-row-label').firstChild.textContent).toBe(c.label);
    if (c.reach) expect(text.querySelector('[role=status]').textContent).toBe(c.reach);
    if (c.line) expect(text.querySelector('.server-managed-line').textContent).toBe(c.line);
    expect(rowButtons(r)).toEqual(c.buttons);
    expect(notes(r)).toEqual(c.notes);
    const box = row(r).querySelector('input[type=checkbox]');
    expect(box.getAttribute('aria-label')).toBe('Use Travoline Library');
    expect(box.disabled).toBe(c.server === null);
    if (c.server) expect(text.title).toBe('nas.local:7443, as Desk');
  });

  it('quoted button names in the notes are bold', async () => {
    shell.handle('library_server', () => view({ reach: 'unpaired', managed: true }));
    const r = await show();
    expect([...r.container.querySelectorAll('.server-note strong')].map((s) => s.textContent)).toEqual(['Join again']);
  });

  it('sends the enrolment and rejoin commands, and reads again on the events and focus', async () => {
    shell.handle('library_server', () => view({ reach: 'unpaired', managed: true }));
    const r = await show();
    fireEvent.click(button(row(r), 'Join again'));
    expect(count('rejoin_managed_server')).toBe(1);

    let server = null;
    shell.handle('library_server', () => server);
    shell.handle('managed_join', () => enrolment('failed'));
    await act(() => shell.emit('library://server', null));
    await settleAll();
    expect(rowButtons(r)).toEqual(['Ask again']);
    fireEvent.click(button(row(r), 'Ask again'));
    expect(count('ask_managed_join_again')).toBe(1);

    server = view();
    shell.handle('managed_join', () => null);
    const reads = count('library_server');
    await act(() => window.dispatchEvent(new Event('focus')));
    await settleAll();
    expect(count('library_server')).toBe(reads + 1);
    expect(rowButtons(r)).toEqual(['Invite…', 'Leave']);
  });

  it('keeps a server name that holds markup as text', async () => {
    const name = '<img src=x onerror="globalThis.owned = true">';
    shell.handle('library_server', () => view({ name }));
    const r = await show();
    expect(row(r).querySelector('.server-name').textContent).toBe(name);
    fireEvent.click(button(row(r), 'Leave'));
    await settleAll();
    expect(r.container.querySelector('.qx-sheet-title').textContent).toBe(`Leave "${name}"?`);
    expect(r.container.querySelector('img')).toBe(null);
    expect(globalThis.owned).toBe(undefined);
  });
});

describe('the leave dialog', () => {
  it.each([
    [0, 'Leaving deletes this library\'s guides from this Mac. Join again to get them back from the server.'],
    [1, 'Leaving deletes this library\'s guides from this Mac. Join again to get them back from the server. 1 guide has changes that aren\'t on the server yet, and is deleted too.'],
    [3, 'Leaving deletes this library\'s guides from this Mac. Join again to get them back from the server. 3 guides have changes that aren\'t on the server yet, and are deleted too.'],
  ])('counts %i unshared guides', async (n, line) => {
    const waiting = Array.from({ length: Math.min(n, 2) }, (_, i) => `${i}`.repeat(32));
    const keptHere = Array.from({ length: n - waiting.length }, (_, i) => `${i + 5}`.repeat(32));
    let server = view({ waiting, keptHere });
    shell.handle('library_server', () => server);
    shell.handle('unpair_server', () => {
      server = null;
      return null;
    });
    const r = await show();
    fireEvent.click(button(row(r), 'Leave'));
    await settleAll();
    const dialog = r.getByRole('dialog');
    expect(dialog.querySelector('.qx-sheet-title').textContent).toBe('Leave "Shelf"?');
    expect(dialog.querySelector('.qx-sheet-line').textContent).toBe(line);
    const lists = count('libraries_view');
    fireEvent.click(button(dialog, 'Leave server'));
    await settleAll();
    expect(count('unpair_server')).toBe(1);
    expect(count('libraries_view')).toBeGreaterThan(lists);
    expect(rowButtons(r)).toEqual(['Join…']);
  });

  it('cancels without leaving', async () => {
    shell.handle('library_server', () => view());
    const r = await show();
    fireEvent.click(button(row(r), 'Leave'));
    await settleAll();
    fireEvent.click(button(r.getByRole('dialog'), 'Cancel'));
    await settleAll();
    expect(count('unpair_server')).toBe(0);
  });
});

describe('the join page', () => {
  const openJoin = async (r) => {
    fireEvent.click(button(row(r), 'Join…'));
    await settleAll();
    return openPage(r);
  };
  const field = (page, id) => page.querySelector(`#${id}`);
  const type = async (input, value) => {
    fireEvent.input(input, { target: { value } });
    await settle();
  };
  const primary = (page) => page.querySelector('button.primary');

  it('fills the name, words the button by the code and needs a name and an address', async () => {
    const r = await show();
    const page = await openJoin(r);
    expect(field(page, 'server-device').value).toBe('Desk Mac');
    expect(page.textContent).toContain('No servers found');
    expect(field(page, 'server-address').getAttribute('placeholder')).toBe('library.local');
    expect(primary(page).textContent).toBe('Ask to join');
    expect(page.textContent).toContain('Without a code, the server’s admin approves the request.');
    expect(primary(page).disabled).toBe(true);
    await type(field(page, 'server-address'), ' nas.local ');
    expect(primary(page).disabled).toBe(false);
    await type(field(page, 'server-device'), '   ');
    expect(primary(page).disabled).toBe(true);
    await type(field(page, 'server-device'), 'Laptop');
    await type(field(page, 'server-code'), ' ');
    expect(primary(page).textContent).toBe('Ask to join');
    await type(field(page, 'server-code'), 'ABCD-EFGH-JKMN');
    expect(primary(page).textContent).toBe('Join');
    expect(page.textContent).toContain('With a code, this device joins without approval.');
  });

  it('asks, shows the code to compare while it waits, and closes once let in', async () => {
    const waited = later();
    shell.handle('ask_to_join', () => ({ serverName: 'Shelf <b>', code: '123 456' }));
    shell.handle('wait_to_join', () => waited.promise);
    const r = await show();
    const page = await openJoin(r);
    await type(field(page, 'server-address'), 'nas.local');
    fireEvent.click(primary(page));
    await settleAll();
    expect(lastCall('ask_to_join').body).toEqual({ address: 'nas.local', device: 'Desk Mac' });
    const waiting = openPage(r).querySelector('.server-waiting');
    expect(waiting.querySelector('h2').textContent).toBe('Joining "Shelf <b>"');
    expect([...waiting.querySelectorAll('.server-code-digit')].map((d) => d.textContent)).toEqual(['1', '2', '3', '4', '5', '6']);
    expect(waiting.querySelectorAll('.server-code-group').length).toBe(2);
    expect(waiting.querySelector('.server-code').getAttribute('aria-label')).toBe('Join code 1 2 3 4 5 6');
    expect(count('wait_to_join')).toBe(1);
    await act(async () => waited.resolve(view()));
    await settleAll();
    expect(openPage(r)).toBe(null);
  });

  it('joins with a code, trimmed, and closes', async () => {
    shell.handle('join_by_invitation', () => view());
    const r = await show();
    const page = await openJoin(r);
    await type(field(page, 'server-address'), 'nas.local');
    await type(field(page, 'server-code'), ' abcd-efgh-jkmn ');
    fireEvent.keyDown(field(page, 'server-code'), { key: 'Enter' });
    await settleAll();
    expect(lastCall('join_by_invitation').body).toEqual({ address: 'nas.local', code: 'abcd-efgh-jkmn', device: 'Desk Mac' });
    expect(openPage(r)).toBe(null);
  });

  const refusals = [
    ['ask_to_join', 'badAddress', 'That address isn’t valid.'],
    ['ask_to_join', 'unreachable', 'The server can’t be reached. Check that it’s running and that this Mac is on the same network.'],
    ['ask_to_join', 'busy', 'The server has too many pending requests. Try again in a minute.'],
    ['ask_to_join', 'nameTaken', 'Another device already uses this name. Choose a different one.'],
    ['ask_to_join', 'badName', 'The name can be up to 64 characters.'],
    ['ask_to_join', 'notTheServer', 'The server couldn’t be verified. Try again.'],
    ['ask_to_join', 'something new', 'This Mac couldn’t join the server. Try again.'],
    ['wait_to_join', 'turnedAway', 'The admin declined the request.'],
    ['wait_to_join', 'ranOut', 'The request expired before it was approved. Try again.'],
    ['wait_to_join', 'keychain', 'The connection couldn’t be saved in the keychain. Try again.'],
    ['wait_to_join', 'notAsked', ''],
    ['wait_to_join', 'failed', 'This Mac couldn’t join the server. Try again.'],
    ['join_by_invitation', 'badCode', 'That isn’t a valid invitation code. It has 12 letters and digits.'],
    ['join_by_invitation', 'wrongCode', 'This code doesn’t work on this server. It may have expired or been used already.'],
    ['join_by_invitation', 'notInvited', 'The server couldn’t be verified. Try again.'],
    ['join_by_invitation', 'busy', 'This Mac tried too many times. Wait a minute, then try again.'],
    ['join_by_invitation', 'keychain', 'The connection couldn’t be saved in the keychain. Try again.'],
    ['join_by_invitation', 'failed', 'This Mac couldn’t join the server. Try again.'],
  ];
  it.each(refusals)('words a refusal of %s: %s', async (command, refusal, words) => {
    shell.handle('ask_to_join', () => (command === 'ask_to_join' ? shell.refuse(refusal) : { serverName: 'Shelf', code: '123 456' }));
    shell.handle('wait_to_join', () => shell.refuse(refusal));
    shell.handle('join_by_invitation', () => shell.refuse(refusal));
    const r = await show();
    const page = await openJoin(r);
    await type(field(page, 'server-address'), 'nas.local');
    if (command === 'join_by_invitation') await type(field(page, 'server-code'), 'ABCD-EFGH-JKMN');
    fireEvent.click(primary(page));
    await settleAll();
    const now = openPage(r);
    expect(now.querySelector('.server-waiting')).toBe(null);
    expect(now.querySelector('.server-problem').textContent).toBe(words);
    expect(now.querySelector('.server-problem').getAttribute('aria-live')).toBe('polite');
    expect(primary(now).disabled).toBe(false);
  });

  it('offers the servers found, the first chosen, and the address typed for another', async () => {
    shell.handle('find_servers', () => [
      { name: 'Shelf', address: 'shelf.local:7443' },
      { name: 'Archive', address: 'archive.local:7443' },
    ]);
    shell.handle('ask_to_join', () => new Promise(() => {}));
    const r = await show();
    const page = await openJoin(r);
    const radios = [...page.querySelectorAll('[role=radiogroup] input[type=radio]')];
    expect(radios.map((x) => x.checked)).toEqual([true, false, false]);
    expect(page.querySelector('#server-address')).toBe(null);
    fireEvent.click(radios[2]);
    await settleAll();
    expect(page.querySelector('#server-address')).not.toBe(null);
    expect(primary(page).disabled).toBe(true); // no address typed
    fireEvent.click(radios[1]);
    await settle();
    fireEvent.click(primary(page));
    await settle();
    expect(lastCall('ask_to_join').body.address).toBe('archive.local:7443');
  });

  it('keeps the choice across searches as the rule says', () => {
    const a = { name: 'A', address: 'a:1' };
    const b = { name: 'B', address: 'b:1' };
    expect(choiceAfter('other', [a])).toBe('other');
    expect(choiceAfter('b:1', [a, b])).toBe('b:1');
    expect(choiceAfter('c:1', [a, b])).toBe('a:1');
    expect(choiceAfter(null, [])).toBe(null);
  });

  it('cancels the ask when the page closes, and the waiting view goes back to the form', async () => {
    shell.handle('ask_to_join', () => ({ serverName: 'Shelf', code: '123 456' }));
    shell.handle('wait_to_join', () => new Promise(() => {}));
    const r = await show();
    let page = await openJoin(r);
    await type(field(page, 'server-address'), 'nas.local');
    fireEvent.click(primary(page));
    await settleAll();
    fireEvent.click(button(openPage(r).querySelector('.server-waiting'), 'Cancel'));
    await settleAll();
    expect(count('cancel_join')).toBe(1);
    page = openPage(r);
    expect(page.querySelector('.server-waiting')).toBe(null);
    expect(primary(page).disabled).toBe(false); // no request running

    fireEvent.click(r.container.querySelector('.settings-back'));
    await settleAll();
    expect(openPage(r)).toBe(null);
    expect(count('cancel_join')).toBe(2);
  });
});

describe('the invite page', () => {
  it('shows the code, its note, the address and the link, each to copy', async () => {
    shell.handle('library_server', () => view());
    shell.handle('invite_server', () => ({
      code: 'ABCD-EFGH-JKMN',
      link: 'travoline-orlumo://join?address=nas.local%3A7443&code=ABCD-EFGH-JKMN',
      server: 'Shelf',
      address: 'nas.local:7443',
      hours: 24,
    }));
    const r = await show();
    fireEvent.click(button(row(r), 'Invite…'));
    await settleAll();
    const page = openPage(r);
    expect(page.querySelector('.server-invitation-code').textContent).toBe('ABCD-EFGH-JKMN');
    expect(page.querySelector('.server-invite-note').textContent).toBe(
      'On the other device, choose "Join…" in Settings › Library and enter this code. It works once and expires in 24 hours.',
    );
    expect(page.querySelector('.server-invite-note strong').textContent).toBe('Join…');
    expect([...page.querySelectorAll('.server-copied-text')].map((x) => x.textContent)).toEqual([
      'nas.local:7443',
      'travoline-orlumo://join?address=nas.local%3A7443&code=ABCD-EFGH-JKMN',
    ]);
    expect([...page.querySelectorAll('button')].filter((b) => b.textContent === 'Copy').length).toBe(3);
  });

  it.each([
    ['notPaired', 'This Mac hasn’t joined a Travoline Library.'],
    ['unpaired', 'This Mac was disconnected from the server. Leave, then join again.'],
    ['unreachable', 'The server can’t be reached right now. Try again later.'],
    ['failed', 'The invitation couldn’t be created. Try again.'],
  ])('words its refusal %s', async (refusal, words) => {
    shell.handle('library_server', () => view());
    shell.handle('invite_server', () => shell.refuse(refusal));
    const r = await show();
    fireEvent.click(button(row(r), 'Invite…'));
    await settleAll();
    expect(openPage(r).querySelector('.settings-warning').textContent).toBe(words);
  });
});

describe('join links', () => {
  const link = { address: 'nas.local:7443', code: 'ABCD-EFGH-JKMN' };
  const cases = [
    { meaning: 'not paired: the join page, filled in', server: null, managed: null, page: true, note: null },
    { meaning: 'an enrolment: dropped', server: null, managed: enrolment('joining'), page: false, note: null },
    { meaning: 'paired with that server, in other letters', server: view({ address: 'NAS.local:7443' }), page: false, note: null },
    { meaning: 'paired with a managed server', server: view({ address: 'other.local:7443', managed: true }), page: false, note: null },
    {
      meaning: 'paired with another server',
      server: view({ address: 'other.local:7443' }),
      page: false,
      note: 'To join nas.local:7443, leave "Shelf" first.',
    },
  ];
  it.each(cases.map((c) => [c.meaning, c]))('%s', async (_meaning, c) => {
    shell.handle('library_server', () => c.server);
    shell.handle('managed_join', () => c.managed ?? null);
    const r = await show();
    let given = link;
    shell.handle('opened_join_link', () => {
      const out = given;
      given = null;
      return out;
    });
    await act(() => shell.emit('settings://join-link', null));
    await settleAll();
    const page = openPage(r);
    expect(page !== null).toBe(c.page);
    if (c.page) {
      expect(page.querySelector('#server-address').value).toBe('nas.local:7443');
      expect(page.querySelector('#server-code').value).toBe('ABCD-EFGH-JKMN');
      expect(page.querySelector('button.primary').textContent).toBe('Join');
    }
    const leaveFirst = notes(r).filter((n) => n.startsWith('To join'));
    expect(leaveFirst).toEqual(c.note ? [c.note] : []);
  });

  it('takes a link once when the page starts, before any event', async () => {
    let given = { address: 'nas.local:7443', code: null };
    shell.handle('opened_join_link', () => {
      const out = given;
      given = null;
      return out;
    });
    const r = await show({ library: false });
    expect(r.container.querySelector('.settings-titlebar h1').textContent).toBe('Library');
    expect(openPage(r).querySelector('#server-address').value).toBe('nas.local:7443');
    expect(openPage(r).querySelector('button.primary').textContent).toBe('Ask to join');
  });
});
