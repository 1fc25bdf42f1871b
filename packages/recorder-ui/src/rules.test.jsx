import { describe, it, expect, vi } from 'vitest';
import { render } from 'preact';
import { followTheme } from './theme.js';
import { Label, labelParts } from './label.js';
import { twoPress } from './arming.js';

// A window whose colour scheme and motion setting the test sets.
function fakeWindow({ dark = false, still = false } = {}) {
  const listeners = [];
  const scheme = {
    matches: dark,
    addEventListener: (_, f) => listeners.push(f),
    removeEventListener: (_, f) => listeners.splice(listeners.indexOf(f), 1),
  };
  return {
    win: {
      matchMedia: (q) => (q.includes('color-scheme') ? scheme : { matches: still }),
    },
    turn(isDark) {
      scheme.matches = isDark;
      listeners.forEach((f) => f());
    },
    listeners,
  };
}

function fakeDocument({ visible = true, transitions = true } = {}) {
  const doc = { documentElement: { dataset: {} }, visibilityState: visible ? 'visible' : 'hidden', transitions: 0 };
  if (transitions)
    doc.startViewTransition = (f) => {
      doc.transitions += 1;
      f();
    };
  return doc;
}

describe('the theme rule', () => {
  const cases = [
    { meaning: 'shown, motion welcome: in a view transition', visible: true, still: false, transitions: true, want: 1 },
    { meaning: 'hidden: at once', visible: false, still: false, transitions: true, want: 0 },
    { meaning: 'reduced motion: at once', visible: true, still: true, transitions: true, want: 0 },
    { meaning: 'no view transitions: at once', visible: true, still: false, transitions: false, want: 0 },
  ];
  for (const c of cases)
    it(c.meaning, () => {
      const w = fakeWindow({ still: c.still });
      const doc = fakeDocument(c);
      const stop = followTheme({ doc, win: w.win });
      expect(doc.documentElement.dataset.theme).toBe('light');
      w.turn(true);
      expect(doc.documentElement.dataset.theme).toBe('dark');
      expect(doc.transitions ?? 0).toBe(c.want);
      stop();
      w.turn(false);
      expect(doc.documentElement.dataset.theme).toBe('dark');
    });

  it('a page that is always dark never listens', () => {
    const w = fakeWindow();
    const doc = fakeDocument();
    followTheme({ doc, win: w.win, always: 'dark' });
    expect(doc.documentElement.dataset.theme).toBe('dark');
    expect(w.listeners).toHaveLength(0);
  });
});

describe('the label rule', () => {
  const cases = [
    ['plain text', 'No quotes here', [['No quotes here', false]]],
    ['straight quotes', 'Click "Save" now', [['Click "', false], ['Save', true], ['" now', false]]],
    ['German', 'Klicken Sie auf \u201ESpeichern\u201C', [['Klicken Sie auf \u201E', false], ['Speichern', true], ['\u201C', false]]],
    ['English curly', '\u201CA\u201D and \u201CB\u201D', [['\u201C', false], ['A', true], ['\u201D and \u201C', false], ['B', true], ['\u201D', false]]],
    ['French with no-break spaces', 'Cliquez \u00AB\u00A0Enregistrer\u00A0\u00BB', [['Cliquez \u00AB\u00A0', false], ['Enregistrer', true], ['\u00A0\u00BB', false]]],
    ['an open quote never closed', 'A "lone quote', [['A "lone quote', false]]],
    ['empty quotes stay plain', 'Say "" twice', [['Say "" twice', false]]],
  ];
  for (const [meaning, text, want] of cases)
    it(meaning, () => {
      expect(labelParts(text).map((p) => [p.text, p.bold])).toEqual(want);
    });

  it('markup in the text stays text', () => {
    const root = document.createElement('div');
    window.__pwned = false;
    render(<Label text={'Open "<img src=x onerror=window.__pwned=true>" <b>now</b>'} />, root);
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelector('b')).toBeNull();
    expect([...root.querySelectorAll('*')].map((e) => e.tagName)).toEqual(['STRONG']);
    expect(root.querySelector('strong').textContent).toBe('<img src=x onerror=window.__pwned=true>');
    expect(window.__pwned).toBe(false);
  });
});

describe('the two-press arming rule', () => {
  function armed(extra = {}) {
    let t = 0;
    const timers = [];
    const changes = [];
    const rule = twoPress({
      now: () => t,
      setTimer: (f, ms) => timers.push({ f, at: t + ms }) - 1,
      clearTimer: (i) => (timers[i] = null),
      onChange: (on) => changes.push(on),
      doc: null,
      ...extra,
    });
    const at = (ms) => {
      t = ms;
      timers.forEach((x, i) => {
        if (x && x.at <= t) {
          timers[i] = null;
          x.f();
        }
      });
    };
    return { rule, at, changes };
  }

  it('presses at 0, 200 and 400 ms: armed, ignored, goes on', () => {
    const { rule, at, changes } = armed();
    expect(rule.press()).toBe('armed');
    at(200);
    expect(rule.press()).toBe('ignored');
    at(400);
    expect(rule.press()).toBe('go');
    expect(rule.armed()).toBe(false);
    expect(changes).toEqual([true, false]);
  });

  it('a press at 3,100 ms finds the arming lapsed and arms again', () => {
    const { rule, at, changes } = armed();
    expect(rule.press()).toBe('armed');
    at(3000);
    expect(rule.armed()).toBe(false);
    at(3100);
    expect(rule.press()).toBe('armed');
    expect(changes).toEqual([true, false, true]);
  });

  it('a click elsewhere disarms, one on the button does not', () => {
    const button = document.createElement('button');
    const other = document.createElement('p');
    document.body.append(button, other);
    const { rule } = armed({ doc: document, within: button });
    rule.press();
    button.click();
    expect(rule.armed()).toBe(true);
    other.click();
    expect(rule.armed()).toBe(false);
    button.remove();
    other.remove();
  });
});
