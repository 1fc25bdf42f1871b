import { describe, expect, it } from 'vitest';
import { appListText, appOfStep, appsOfGuide, isValidIcon } from './step-apps.js';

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
