// The library server block's one state per page, shared by the row, its notes and the join and
// invite pages: the server view, the managed enrolment view, a join link waiting for a leave,
// and what the join page opens with. Only the newest read of each view is used.
import { createStore } from '../store.js';

// The words of each command's refusals, by code; an unknown code reads as the last one.
const JOIN_WORDS = {
  badAddress: 'orlumoServer.badAddress',
  unreachable: 'orlumoServer.unreachable',
  nameTaken: 'orlumoServer.nameTaken',
  badName: 'orlumoServer.badName',
  keychain: 'orlumoServer.keychain',
};
const ASKING = {
  ...JOIN_WORDS,
  busy: 'orlumoServer.busy',
  turnedAway: 'orlumoServer.turnedAway',
  ranOut: 'orlumoServer.ranOut',
  notTheServer: 'orlumoServer.notVerified',
  notAsked: null,
};
const INVITED = {
  ...JOIN_WORDS,
  badCode: 'orlumoServer.badCode',
  wrongCode: 'orlumoServer.wrongCode',
  notInvited: 'orlumoServer.notVerified',
  busy: 'orlumoServer.tooManyTries',
};
const INVITING = {
  notPaired: 'orlumoServer.notPaired',
  unpaired: 'orlumoServer.disconnected',
  unreachable: 'orlumoServer.unreachableNow',
};

const wordOf = (table, fallback) => (refusal) =>
  typeof refusal === 'string' && Object.hasOwn(table, refusal) ? table[refusal] : fallback;

// "ask_to_join" and "wait_to_join"; "notAsked" has no words.
export const askRefusalWord = wordOf(ASKING, 'orlumoServer.joinFailed');
export const inviteRefusalWord = wordOf(INVITED, 'orlumoServer.joinFailed');
export const invitingRefusalWord = wordOf(INVITING, 'orlumoServer.inviteFailed');

const MANAGED_WORDS = {
  joining: 'orlumoServer.managedJoining',
  waiting: 'orlumoServer.managedWaiting',
  unreachable: 'orlumoServer.managedUnreachable',
  nameTaken: 'orlumoServer.managedNameTaken',
  turnedAway: 'orlumoServer.turnedAway',
  ranOut: 'orlumoServer.ranOut',
  failed: 'orlumoServer.joinFailed',
};
// The kinds after which the enrolment can be asked for again.
const ENDED = new Set(['nameTaken', 'turnedAway', 'ranOut', 'failed']);

export const managedWord = (view) => MANAGED_WORDS[view?.state?.kind] ?? null;
export const managedEnded = (view) => ENDED.has(view?.state?.kind);

// What the row shows for the server's name: its name, else its address.
export const serverLabel = (server) => server?.name ?? server?.address ?? '';

// Whether the reach means the server no longer takes this computer as it was joined.
export const lostTheServer = (server) => server?.reach === 'unpaired' || server?.reach === 'notTheServer';

const sameAddress = (a, b) => typeof a === 'string' && typeof b === 'string' && a.toLowerCase() === b.toLowerCase();

export function createServerSection({ invoke }) {
  const store = createStore({
    server: null, // the server view, or null when not paired
    managed: null, // the managed enrolment view, or null
    pendingLink: null, // a join link for another server, waiting for a leave
    join: null, // { link, opened }: what the join page opens with
  });
  let asked = { server: 0, managed: 0 };

  const read = async (name, key) => {
    const mine = ++asked[key];
    let value = null;
    try {
      value = await invoke(name);
    } catch {
      value = null;
    }
    if (mine === asked[key]) store.set({ [key]: value ?? null });
    return value ?? null;
  };

  const load = () => Promise.all([read('library_server', 'server'), read('managed_join', 'managed')]);

  // A join link from outside: dropped while an enrolment exists, kept as a note while paired
  // with another server, else it opens the join page filled in.
  const takeLink = async (openJoin) => {
    let link = null;
    try {
      link = await invoke('opened_join_link');
    } catch {
      return;
    }
    if (!link || typeof link.address !== 'string') return;
    if ((await read('managed_join', 'managed')) !== null) return;
    const server = await read('library_server', 'server');
    if (server) {
      const same = sameAddress(link.address, server.address) || server.managed === true;
      store.set({ pendingLink: same ? null : link });
      return;
    }
    store.set({ pendingLink: null });
    openJoin(link);
  };

  // The page opens with this link; one for another address starts a fresh page.
  const opening = (link) => {
    const before = store.state.join;
    const fresh = !before || !link || before.link?.address !== link.address;
    store.set({ join: { link: link ?? null, opened: (before?.opened ?? 0) + (fresh ? 1 : 0) } });
  };

  const leave = async () => {
    try {
      await invoke('unpair_server');
      store.set({ server: null });
    } catch {
      // The next event or read shows how things stand.
    }
  };

  const ignoring = (name) => () => invoke(name).catch(() => {});

  return {
    store,
    load,
    takeLink,
    opening,
    leave,
    rejoin: ignoring('rejoin_managed_server'),
    askAgain: ignoring('ask_managed_join_again'),
  };
}
