import { describe, expect, it } from 'vitest';
import { wordsIn } from '../shared/words.js';
import { filterJourneys, journeyLine, runLine } from './journeys.js';

const en = wordsIn('en');
const guide = (id, title, apps, stepCount = 3) => ({ library: 'local', id, title, apps, stepCount });

describe('the journeys filter', () => {
  const list = [
    guide('a', 'Send mail', ['Notes']),
    guide('b', 'Archive old messages and send a summary', ['Mail']),
    guide('c', 'Mail merge', ['Writer']),
    guide('d', 'Send an invoice', ['Ledger']),
  ];
  const ids = (search) => filterJourneys(list, search).map((g) => g.id);
  it.each([
    ['every word in title or apps, any order', 'mail send', ['a', 'b']],
    ['any case', 'SEND Mail', ['a', 'b']],
    ['runs of white space', '  send\u00A0\tmail ', ['a', 'b']],
    ['one word', 'invoice', ['d']],
    ['a part of a word', 'arch', ['b']],
    ['an app name alone', 'writer', ['c']],
    ['nothing typed', '', ['a', 'b', 'c', 'd']],
    ['no match', 'mail invoice', []],
  ])('%s', (_meaning, search, want) => {
    expect(ids(search)).toEqual(want);
  });
});

describe('a journey\u2019s line', () => {
  it.each([
    [['Mail', 'Notes'], 4, 'Mail, Notes · 4 steps'],
    [['Mail'], 1, 'Mail · 1 step'],
    [[], 2, '2 steps'],
  ])('%j with %i steps', (apps, count, want) => {
    expect(journeyLine(en, guide('x', 'T', apps, count))).toBe(want);
  });
});

describe('the run line', () => {
  const pressed = 'Start journey';
  it.each([
    [{ answer: 'started' }, null],
    [{ answer: 'accessibility' }, 'Allow Accessibility, then choose "Start journey" again.'],
    [{ answer: 'recording' }, 'Finish the recording to run this guide.'],
    [{ answer: 'running' }, 'A guide is already running.'],
    [{ answer: 'unsupported' }, 'Running a guide works on a Mac for now.'],
    [{ answer: 'gone' }, 'That guide could not be run. Try again.'],
    [{ answer: 'somethingNew' }, 'That guide could not be run. Try again.'],
    [{ refusal: 'notRunnable' }, 'This guide has no steps to run.'],
    [{ refusal: 'noSuchGuide' }, 'That guide is no longer in the library.'],
    [{ refusal: 'recordedElsewhere' }, 'This guide was recorded on another system, so it runs only there.'],
    [{ refusal: 'Command run_guide not found' }, 'That guide could not be run. Try again.'],
    [{ refusal: 'toString' }, 'That guide could not be run. Try again.'],
    [{ refusal: null }, 'That guide could not be run. Try again.'],
  ])('%j', (outcome, want) => {
    expect(runLine(en, outcome, pressed)).toBe(want);
  });
});
