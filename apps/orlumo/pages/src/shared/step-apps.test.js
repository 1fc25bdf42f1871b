import { describe, expect, it } from 'vitest';
import { MOVE_MS, MOVE_TIMING, STEP_MS, ZOOM_SCALE, appListText, appOfStep, appsOfGuide, isValidIcon, viewTransform, zoomAim } from './step-apps.js';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const app = (name, key, extra = {}) => ({ app: { kind: 'app', key, name, ...extra } });

describe('appOfStep', () => {
  const cases = [
    { meaning: 'a named app', metadata: app(' Orders ', 'org.orders'), want: { kind: 'app', key: 'org.orders', name: 'Orders', icon: null, named: true } },
    { meaning: 'a named site keeps its kind', metadata: { app: { kind: 'site', key: 'docs', name: 'Docs' } }, want: { kind: 'site', key: 'docs', name: 'Docs', icon: null, named: true } },
    { meaning: 'a blank name falls back to the page host', metadata: { ...app('  ', 'k'), pageUrl: 'https://shop.example.com/x' }, want: { kind: 'site', key: 'shop.example.com', name: 'shop.example.com', icon: null, named: false } },
    { meaning: 'capitals and one "www." go', metadata: { pageUrl: 'http://WWW.Example.COM/a' }, want: { kind: 'site', key: 'example.com', name: 'example.com', icon: null, named: false } },
    { meaning: 'only one "www." goes', metadata: { pageUrl: 'https://www.www.example.com/' }, want: { kind: 'site', key: 'www.example.com', name: 'www.example.com', icon: null, named: false } },
    { meaning: 'a port stays', metadata: { pageUrl: 'https://example.com:8443/a' }, want: { kind: 'site', key: 'example.com:8443', name: 'example.com:8443', icon: null, named: false } },
    { meaning: 'another protocol gives none', metadata: { pageUrl: 'ftp://example.com/' }, want: null },
    { meaning: 'an unknown kind gives none', metadata: { app: { kind: 'tool', key: 'k', name: 'N' } }, want: null },
    { meaning: 'an empty key gives none', metadata: { app: { kind: 'app', key: '', name: 'N' } }, want: null },
    { meaning: 'no metadata', metadata: undefined, want: null },
    { meaning: 'a valid icon stays', metadata: app('Orders', 'o', { icon: PNG }), want: { kind: 'app', key: 'o', name: 'Orders', icon: PNG, named: true } },
    { meaning: 'a GIF icon goes, the name stays', metadata: app('Orders', 'o', { icon: 'data:image/gif;base64,R0lGOD==' }), want: { kind: 'app', key: 'o', name: 'Orders', icon: null, named: true } },
    { meaning: 'an icon of 24,001 characters goes', metadata: app('Orders', 'o', { icon: `data:image/png;base64,${'A'.repeat(24001 - 22)}` }), want: { kind: 'app', key: 'o', name: 'Orders', icon: null, named: true } },
  ];
  it.each(cases)('$meaning', ({ metadata, want }) => expect(appOfStep(metadata)).toEqual(want));

  it('takes an icon of exactly 24,000 characters and refuses padding past two', () => {
    expect(isValidIcon(`data:image/webp;base64,${'A'.repeat(24000 - 23)}`)).toBe(true);
    expect(isValidIcon('data:image/jpeg;base64,AAA===')).toBe(false);
    expect(isValidIcon('data:image/jpeg;base64,')).toBe(false);
    expect(isValidIcon('data:image/jpeg;base64,AA<b>')).toBe(false);
  });
});

describe('appsOfGuide', () => {
  const steps = (...metas) => metas.map((metadata, i) => ({ id: String(i), metadata }));

  it('marks every move between apps, back to the first one included', () => {
    const { apps, entered, at } = appsOfGuide(steps({}, app('A', 'a'), {}, app('B', 'b'), app('A', 'a')));
    expect(apps.map((a) => a.key)).toEqual(['a', 'b']);
    expect([...entered.keys()]).toEqual(['1', '3', '4']);
    expect(at.map((a) => a?.key)).toEqual(['a', 'a', 'a', 'b', 'a']);
  });

  it('marks nothing in a guide of one app, and knows no app without identities', () => {
    expect(appsOfGuide(steps(app('A', 'a'), app('A', 'a'))).entered.size).toBe(0);
    expect(appsOfGuide(steps({}, {})).at).toEqual([null, null]);
  });

  it('lets a later named record name a host record and give it an icon', () => {
    const { apps } = appsOfGuide(
      steps({ pageUrl: 'https://docs.example' }, { app: { kind: 'app', key: 'docs.example', name: 'Docs', icon: PNG } }),
    );
    expect(apps).toEqual([{ kind: 'app', key: 'docs.example', name: 'Docs', icon: PNG }]);
  });
});

describe('appListText', () => {
  const apps = ['Orders', 'Browser', 'Mail', 'Notes', 'Files'].map((name) => ({ name }));
  const more = (n) => `${n} more`;
  const cases = [
    { language: 'en', apps: apps.slice(0, 1), want: 'Orders' },
    { language: 'en', apps: apps.slice(0, 2), want: 'Orders and Browser' },
    { language: 'en', apps, want: 'Orders, Browser, Mail, and 2 more' },
    { language: 'de', apps, more: (n) => `${n} weitere`, want: 'Orders, Browser, Mail und 2 weitere' },
  ];
  it.each(cases)('$language: $want', (c) => expect(appListText(c.apps, c.language, c.more ?? more)).toBe(c.want));
});

describe('the slideshow motion the viewer shares', () => {
  it('keeps its constants and timing', () => {
    expect([STEP_MS, ZOOM_SCALE, MOVE_MS, MOVE_TIMING]).toEqual([4000, 1.6, 640, 'cubic-bezier(0.22, 1, 0.36, 1)']);
  });

  it('aims at the centre of the zoom region, else the fallback', () => {
    const fallback = { xPct: 50, yPct: 50 };
    expect(zoomAim({ zoomRegionPct: { x: 10, y: 20, width: 40, height: 20 } }, fallback)).toEqual({ xPct: 30, yPct: 30 });
    expect(zoomAim({ zoomRegionPct: null }, fallback)).toBe(fallback);
  });

  const focal = { xPct: 90, yPct: 10 };
  const cases = [
    { meaning: 'scale 1 leaves the view', args: { aim: focal, focal, scale: 1, vw: 1000, vh: 500 }, want: { scale: 1, tx: 0, ty: 0, screenFocal: focal } },
    { meaning: 'a view without a width leaves it', args: { aim: focal, focal, scale: 1.6, vw: 0, vh: 500 }, want: { scale: 1, tx: 0, ty: 0, screenFocal: focal } },
    // 500 − 1.6 × 900 = −940, held at 1000 × (1 − 1.6); 250 − 1.6 × 50 = 170, held at 0.
    { meaning: 'a corner aim is clamped to the edges', args: { aim: focal, focal, scale: 1.6, vw: 1000, vh: 500 }, want: { scale: 1.6, tx: -600, ty: 0, screenFocal: { xPct: 84, yPct: 16 } } },
    { meaning: 'a central aim shifts freely', args: { aim: { xPct: 50, yPct: 50 }, focal: { xPct: 50, yPct: 50 }, scale: 2, vw: 1000, vh: 500 }, want: { scale: 2, tx: -500, ty: -250, screenFocal: { xPct: 50, yPct: 50 } } },
    { meaning: 'a focal point pushed out of view is clamped to it', args: { aim: { xPct: 10, yPct: 10 }, focal: { xPct: 95, yPct: 95 }, scale: 2, vw: 1000, vh: 500 }, want: { scale: 2, tx: 0, ty: 0, screenFocal: { xPct: 100, yPct: 100 } } },
  ];
  it.each(cases)('viewTransform: $meaning', ({ args, want }) => {
    const got = viewTransform(args);
    expect(got.scale).toBe(want.scale);
    expect(got.tx).toBeCloseTo(want.tx, 9);
    expect(got.ty).toBeCloseTo(want.ty, 9);
    expect(got.screenFocal.xPct).toBeCloseTo(want.screenFocal.xPct, 9);
    expect(got.screenFocal.yPct).toBeCloseTo(want.screenFocal.yPct, 9);
  });
});
