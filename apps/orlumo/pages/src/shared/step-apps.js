// The app or web site a step was recorded in, and the words that name a guide's apps. The viewer
// and the exports share it.

const ICON_PREFIXES = ['data:image/png;base64,', 'data:image/webp;base64,', 'data:image/jpeg;base64,'];
const ICON_MOST = 24000;
const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;

// Icons come from the archive: only small inline pictures of the three kinds pass.
export function isValidIcon(icon) {
  if (typeof icon !== 'string' || icon.length > ICON_MOST) return false;
  const prefix = ICON_PREFIXES.find((p) => icon.startsWith(p));
  return prefix !== undefined && BASE64.test(icon.slice(prefix.length));
}

function webHost(pageUrl) {
  if (typeof pageUrl !== 'string') return null;
  let url;
  try {
    url = new URL(pageUrl);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  const host = url.host.toLowerCase();
  return host.startsWith('www.') ? host.slice(4) : host;
}

// A step's identity from its metadata: its app record when named, else its page's host.
export function appOfStep(metadata) {
  const app = metadata?.app;
  if (
    app &&
    typeof app === 'object' &&
    (app.kind === 'site' || app.kind === 'app') &&
    typeof app.key === 'string' &&
    app.key !== '' &&
    typeof app.name === 'string' &&
    app.name.trim() !== ''
  ) {
    return { kind: app.kind, key: app.key, name: app.name.trim(), icon: isValidIcon(app.icon) ? app.icon : null, named: true };
  }
  const host = webHost(metadata?.pageUrl);
  if (host) return { kind: 'site', key: host, name: host, icon: null, named: false };
  return null;
}

// steps: [{ id, metadata }] -> { apps, entered: Map id -> app, at: [app | null] per step }. The
// viewer names its slides' apps itself (`identify`), from the view's app list.
export function appsOfGuide(steps, identify = (step) => appOfStep(step.metadata)) {
  const kept = new Map();
  const keys = steps.map((step) => {
    const identity = identify(step);
    if (!identity) return null;
    const record = kept.get(identity.key);
    if (!record) {
      kept.set(identity.key, { ...identity });
    } else {
      if (identity.named && !record.named) Object.assign(record, { name: identity.name, kind: identity.kind, named: true });
      if (record.icon === null && identity.icon !== null) record.icon = identity.icon;
    }
    return identity.key;
  });
  const apps = [...kept.values()].map(({ kind, key, name, icon }) => ({ kind, key, name, icon }));
  const byKey = new Map(apps.map((a) => [a.key, a]));
  const first = keys.find((k) => k !== null) ?? null;
  let last = first;
  const at = keys.map((k) => {
    if (k !== null) last = k;
    return last === null ? null : byKey.get(last);
  });
  const entered = new Map();
  if (apps.length >= 2) {
    let previous = null;
    steps.forEach((step, i) => {
      const k = keys[i];
      if (k === null) return;
      if (k !== previous) entered.set(step.id, byKey.get(k));
      previous = k;
    });
  }
  return { apps, entered, at };
}

// "A, B, C and 2 more" in the language's long conjunction list.
export function appListText(apps, language, moreWord, limit = 3) {
  const names = apps.slice(0, limit).map((a) => a.name);
  if (apps.length > limit) names.push(moreWord(apps.length - limit));
  return new Intl.ListFormat(language, { style: 'long', type: 'conjunction' }).format(names);
}

// The slideshow's motion, shared by the viewer's slideshow and the GIF and video exports.
export const STEP_MS = 4000;
export const ZOOM_SCALE = 1.6;
export const MOVE_MS = 640;
export const MOVE_TIMING = 'cubic-bezier(0.22, 1, 0.36, 1)';

// The centre of a step's zoom region, in percent, or `fallback` when it has none.
export function zoomAim(step, fallback) {
  const r = step?.zoomRegionPct;
  return r ? { xPct: r.x + r.width / 2, yPct: r.y + r.height / 2 } : fallback;
}

const clampTo = (v, low, high) => Math.min(high, Math.max(low, v));

// The view that zooms on `aim` without showing past the picture's edges, in pixels of vw × vh,
// and where `focal` lands in it, in percent of the view.
export function viewTransform({ aim, focal, scale, vw, vh }) {
  if (scale === 1 || !(vw > 0) || !(vh > 0)) return { scale: 1, tx: 0, ty: 0, screenFocal: focal };
  const tx = clampTo(vw / 2 - scale * ((aim.xPct / 100) * vw), vw * (1 - scale), 0);
  const ty = clampTo(vh / 2 - scale * ((aim.yPct / 100) * vh), vh * (1 - scale), 0);
  const screenFocal = focal && {
    xPct: clampTo(((tx + scale * ((focal.xPct / 100) * vw)) / vw) * 100, 0, 100),
    yPct: clampTo(((ty + scale * ((focal.yPct / 100) * vh)) / vh) * 100, 0, 100),
  };
  return { scale, tx, ty, screenFocal };
}
