import { describe, expect, it } from 'vitest';
import { wordDiff } from './diff.js';

const same = (text) => ({ kind: 'same', text });
const removed = (text) => ({ kind: 'removed', text });
const added = (text) => ({ kind: 'added', text });

describe('the word difference', () => {
  const cases = [
    { meaning: 'equal texts', before: 'Click Save', after: 'Click  Save\n', want: [same('Click Save')] },
    { meaning: 'a word changed: the old one goes first', before: 'Click the button', after: 'Click the link', want: [same('Click the'), removed('button'), added('link')] },
    { meaning: 'a tie removes first', before: 'a b', after: 'b a', want: [removed('a'), same('b'), added('a')] },
    { meaning: 'neighbours of one kind joined with one space', before: 'Open the menu now', after: 'Choose File then now', want: [removed('Open the menu'), added('Choose File then'), same('now')] },
    { meaning: 'from nothing', before: '', after: 'Type your name', want: [added('Type your name')] },
    { meaning: 'to nothing', before: 'Old text', after: '  ', want: [removed('Old text')] },
    { meaning: 'words added in the middle', before: 'Click Save', after: 'Click the green Save', want: [same('Click'), added('the green'), same('Save')] },
  ];
  it.each(cases)('$meaning', ({ before, after, want }) => expect(wordDiff(before, after)).toEqual(want));

  it('past 250,000 word pairs gives every old word removed, then every new one added', () => {
    const before = Array.from({ length: 501 }, (_, i) => `w${i}`).join(' ');
    const after = Array.from({ length: 500 }, (_, i) => `w${i}`).join(' ');
    expect(wordDiff(before, after)).toEqual([removed(before), added(after)]);
    // 500 × 500 is still looked at.
    expect(wordDiff(after, after)).toEqual([same(after)]);
  });
});
