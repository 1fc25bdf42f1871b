// What the target button says of the current target, and what the chooser's panes make of an
// offer. Pure: words are passed in.

export const SIDES = ['screen', 'app', 'window'];
export const SIDE_WORDS = { screen: 'tray.targetScreen', app: 'tray.targetApp', window: 'tray.targetWindow' };

export const EMPTY_OFFER = { displays: [], apps: [], windows: [] };

// { short, long } lines of the target; with no target yet, "Screen".
export function targetLines({ t }, target) {
  const same = (text) => ({ short: text, long: text });
  if (!target) return same(t('tray.targetScreen'));
  const { kind, name, sub, unready } = target;
  if (kind === 'app') {
    if (!name) return same(t('recording.chooseApp'));
    return same(unready ? t('recording.appNotOpen', { app: name }) : name);
  }
  if (kind === 'window') {
    if (unready) return same(t('recording.chooseWindow'));
    if (name) return same(name);
    return same(target.app ? t('recording.untitledWindow', { app: target.app }) : t('tray.targetWindow'));
  }
  if (unready) return same(t('recording.chooseDisplay'));
  if (!(Number(target.displays) >= 2)) return same(t('tray.targetScreen'));
  if (!name) return same(t('recording.allDisplays'));
  return sub ? { short: `${name} · ${sub}`, long: `${name}, ${sub}` } : same(name);
}

export function targetLabel(words, target) {
  return `${words.t('recording.target')}: ${targetLines(words, target).long}`;
}

// The side a target belongs to.
export const sideOf = (target) => (SIDES.includes(target?.kind) ? target.kind : 'screen');

// The offer with every window title set to null: what a later opening shows while it loads.
export function withoutTitles(offer) {
  return { ...offer, windows: (offer?.windows ?? []).map((w) => ({ ...w, title: null })) };
}

// Reads an answered offer; anything missing is an empty list.
export function offerOf(answer) {
  const list = (v) => (Array.isArray(v) ? v : []);
  return { displays: list(answer?.displays), apps: list(answer?.apps), windows: list(answer?.windows) };
}

// The sub line of an app row: only when another offered app of the same name runs under
// another process: its first window's title, else its window count.
export function appSub({ tn }, offer, app) {
  const twin = offer.apps.some((a) => a.pid !== app.pid && a.name === app.name);
  if (!twin) return null;
  const own = offer.windows.filter((w) => w.pid === app.pid);
  const titled = own.find((w) => w.title);
  return titled ? titled.title : tn('recording.windows', own.length);
}

export function windowTitle({ t }, window) {
  return window.title || t('recording.untitledWindow', { app: window.app });
}

// What a press on a display card picks: the only display is picked as no display.
export function displayPick(offer, key) {
  return { kind: 'screen', display: offer.displays.length === 1 ? null : key };
}

// Whether a card carries the check mark: `pane` is "all", "display", "app" or "window"; a
// display card needs the side shown to be the target's.
export function isCurrent(target, side, pane, item = {}) {
  if (!target) return false;
  switch (pane) {
    case 'all':
      return target.kind === 'screen' && target.display == null && !target.unready;
    case 'display':
      return side === target.kind && side === 'screen' && (item.only || target.display === item.key);
    case 'app':
      return target.kind === 'app' && target.pid === item.pid;
    case 'window':
      return target.kind === 'window' && target.window === item.id;
    default:
      return false;
  }
}
