import { describe, expect, it } from 'vitest';
import { wordsIn } from '../shared/words.js';
import { appTimeline, positionLabel, slidesOf, stepsCountText } from './slides.js';
import { presented, viewStep, viewText } from './fixtures.js';

describe('labels', () => {
  it.each([
    ['en', -1, 3, '3 steps'],
    ['en', -1, 1, '1 step'],
    ['en', 0, 0, 'No steps yet'],
    ['en', 0, 3, 'Step 1 of 3'],
    ['en', 3, 3, 'Step 3 of 3'],
    ['de', 1, 3, 'Schritt 2 von 3'],
    ['fr', -1, 1, '1 step'.replace('step', 'étape')],
  ])('%s at %i of %i: %s', (language, at, n, want) => {
    expect(positionLabel(wordsIn(language), at, n)).toBe(want);
  });

  it('counts no slides as no steps yet', () => {
    expect(stepsCountText(wordsIn('en'), 0)).toBe('No steps yet');
  });
});

describe('the apps of the slides', () => {
  const app = (seq, key, icon = null) => ({ seq, key, name: key.toUpperCase(), icon });
  const guide = presented([viewStep(1), viewStep(2, { after: [viewText(9, 'Then')] }), viewStep(3), viewStep(4)], {
    apps: [app(2, 'a', 'qxlib://localhost/i'), app(3, 'b'), app(4, 'a')],
  });

  it('carries the app forward, text slides and earlier slides included, and marks each move', () => {
    const { apps, at, entered } = appTimeline(slidesOf(guide), guide.apps);
    expect(apps.map((a) => [a.key, a.icon])).toEqual([
      ['a', 'qxlib://localhost/i'],
      ['b', null],
    ]);
    expect(at.map((a) => a.key)).toEqual(['a', 'a', 'a', 'b', 'a']);
    expect([...entered.keys()]).toEqual([2, 3, 4]);
  });

  it('marks nothing in a guide of one app', () => {
    const one = { ...guide, apps: [app(2, 'a')] };
    expect(appTimeline(slidesOf(one), one.apps).entered.size).toBe(0);
  });
});
