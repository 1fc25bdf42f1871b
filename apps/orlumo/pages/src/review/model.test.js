import { describe, expect, it } from 'vitest';
import { wordsIn } from '../shared/words.js';
import { aboutOf, emptyAbout, nameOf, notices, railHeading, railRows, refusalProblem, problemText, storageLine, windowTitle } from './model.js';
import { snapshot, step, textStep } from './fixtures.js';

const en = wordsIn('en');

describe('naming and numbering', () => {
  it.each([
    ['an override is a name', step(0, { nameOverride: 'Save it' }), { text: 'Save it', kind: 'name', overridden: true }],
    ['an element with a name', step(0), { text: 'Click Button 0', kind: 'name', overridden: false }],
    ['an element without one is a role', step(0, { element: { role: 'AXButton' }, title: 'Click the button' }), { text: 'Click the button', kind: 'role', overridden: false }],
    ['no element is a position', step(0, { element: null, title: 'Click near the top left' }), { text: 'Click near the top left', kind: 'position', overridden: false }],
    ['an empty override is still the override', step(0, { nameOverride: '' }), { text: '', kind: 'name', overridden: true }],
  ])('%s', (_, s, want) => expect(nameOf(s)).toEqual(want));

  it('numbers steps and text steps together in reading order', () => {
    const steps = [step(0, { after: [textStep(10, 'A'), textStep(11, 'B')] }), step(1), step(2, { after: [textStep(12, 'C')] })];
    expect(railRows(steps).map((r) => [r.kind, r.number, r.kind === 'text' ? r.text.title : r.index])).toEqual([
      ['step', 1, 0],
      ['text', 2, 'A'],
      ['text', 3, 'B'],
      ['step', 4, 1],
      ['step', 5, 2],
      ['text', 6, 'C'],
    ]);
    expect(railHeading(en, steps, true)).toBe('6 steps');
  });

  it.each([
    [[], true, 'No steps'],
    [[], false, 'No steps yet'],
    [[step(0)], false, '1 step'],
  ])('heads the rail for %j editable %s: %s', (steps, editable, want) => expect(railHeading(en, steps, editable)).toBe(want));
});

describe('notices', () => {
  const texts = (over, steps = [step(0)], problem = null) =>
    notices(en, { problem, about: { ...emptyAbout(), ...over }, steps }).map((n) => n.text);

  it('come in their order', () => {
    expect(
      texts(
        { endedBecause: 'fellBehind', droppedClicks: 1, droppedBy: { behind: 1 }, unsaved: true },
        [step(0, { accessibilityGranted: false })],
        refusalProblem('noTitle'),
      ),
    ).toEqual([
      'A step needs a title.',
      'Recording stopped. Clicks came faster than they could be captured.',
      '1 click was not captured. 1 click came faster than it could be captured.',
      'Recent changes could not be saved, and will be lost when Travoline quits.',
      'Steps have no names because Accessibility was off.',
    ]);
  });

  it.each([
    ['one dropped click', { droppedClicks: 1, droppedBy: { afterStop: 1 } }, ['1 click was not captured. 1 click came after the recording stopped.']],
    [
      'three, reasons in their order whatever the object says',
      { droppedClicks: 3, droppedBy: { afterStop: 1, behind: 2, notSaved: 0 } },
      ['3 clicks were not captured. 2 clicks came faster than they could be captured. 1 click came after the recording stopped.'],
    ],
    ['a recapture is no end to tell of', { endedBecause: 'recaptured' }, []],
    ['an end the page does not know reads as other', { endedBecause: 'somethingNew' }, ['Recording stopped on its own.']],
    ['the disk end names the computer', { endedBecause: 'diskFull' }, ['Recording stopped. Mac is nearly out of space.']],
  ])('%s', (_, over, want) => expect(texts(over)).toEqual(want));

  it('say nothing of names when the unnamed step has an override', () => {
    expect(texts({}, [step(0, { accessibilityGranted: false, nameOverride: 'Mine' })])).toEqual([]);
  });
});

describe('the refusal table', () => {
  it.each([
    ['noSuchStep', 'That step is no longer part of this recording.'],
    ['frameNotDeleted', 'That step could not be deleted, because its screenshot would not go. It is still here.'],
    ['nothingToEdit', 'There is no finished recording to edit.'],
    ['uploaded', 'This recording is in Travoline now. Edit the guide there.'],
    ['noSuchBox', 'That box is no longer on this screenshot.'],
    ['tooManyBoxes', 'This screenshot has as many boxes as it can take.'],
    ['frameNotCovered', 'The screenshot could not be changed. It is as it was.'],
    ['noText', 'No text could be read under that box.'],
    ['tooMany', 'This step has as many as it can take.'],
    ['linkNotAllowed', 'A link has to start with https://, http:// or mailto:.'],
    ['noTitle', 'A step needs a title.'],
    ['somethingElse', 'That edit did not go through.'],
    ['Command move_step not found', 'That edit did not go through.'],
    [{ code: 'noTitle' }, 'A step needs a title.'],
    [null, 'That edit did not go through.'],
  ])('%j', (code, want) => expect(problemText(en, refusalProblem(code))).toBe(want));
});

describe('the storage line and the title', () => {
  it.each([
    ['en', { bytes: 0 }, 0, 'No screenshots yet'],
    ['en', { bytes: 400_000 }, 1, '1 screenshot, 0.4 MB'],
    ['en', { bytes: 3_420_000 }, 12, '12 screenshots, 3.4 MB'],
    ['en', { bytes: 3_420_000, damaged: 'damaged' }, 0, '3.4 MB'],
    ['de', { bytes: 3_420_000, damaged: 'newer' }, 0, '3,4 MB'],
    ['de', { bytes: 3_420_000 }, 12, '12 Bildschirmfotos, 3,4 MB'],
    ['en', { bytes: 1_234_567_890 }, 2, '2 screenshots, 1234.6 MB'],
    ['en', { bytes: 49_999 }, 2, '2 screenshots, 0.0 MB'],
  ])('%s %j with %i steps: %s', (lang, over, count, want) =>
    expect(storageLine(wordsIn(lang), { ...emptyAbout(), ...over }, count)).toBe(want),
  );

  it('follows editing', () => {
    expect(windowTitle(en, aboutOf(snapshot('stopped', 1, { editing: true })))).toBe('Edit guide');
    expect(windowTitle(en, aboutOf(snapshot('stopped', 1, { editing: 'yes' })))).toBe('Review recording');
    expect(windowTitle(en, emptyAbout())).toBe('Review recording');
  });
});
