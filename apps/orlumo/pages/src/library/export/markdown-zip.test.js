import { describe, expect, it } from 'vitest';
import { encodeLinkTarget, escapeMarkdown, markdownFileName, markdownImagePath, markdownOf } from './markdown-zip.js';

describe('escapeMarkdown and encodeLinkTarget', () => {
  const escapes = [
    { text: 'Click *Save* or _Cancel_', out: 'Click \\*Save\\* or \\_Cancel\\_' },
    { text: 'a\\b `c` [d] <e> !f #g (h) +i', out: 'a\\\\b \\`c\\` \\[d\\] \\<e> \\!f #g (h) +i' },
    { text: 'line one\n# line two', out: 'line one # line two' },
    { text: '  \t spaced \n\n out  ', out: 'spaced out' },
    { text: undefined, out: '' },
  ];
  it.each(escapes)('escapes $text', ({ text, out }) => expect(escapeMarkdown(text)).toBe(out));

  const targets = [
    { url: 'https://e.org/a b(c)', out: 'https://e.org/a%20b%28c%29' },
    { url: 'https://e.org/\ttab\u00a0nb', out: 'https://e.org/%09tab%A0nb' },
    { url: 'https://e.org/a_b*[c]', out: 'https://e.org/a_b*[c]' },
  ];
  it.each(targets)('encodes $url', ({ url, out }) => expect(encodeLinkTarget(url)).toBe(out));
});

describe('markdownFileName and markdownImagePath', () => {
  const long = `${'a'.repeat(119)}😀${'b'.repeat(10)}`;
  const cases = [
    { meaning: 'specials become single spaces', title: 'Setup: the /new/ printer?', name: 'Setup the new printer.md' },
    { meaning: 'only slashes', title: '///', name: 'Guide.md' },
    { meaning: 'not a string', title: null, name: 'Guide.md' },
    { meaning: 'controls and bidi overrides are spaces', title: 'evil\u202egpj.exe\u0007x\u0085y', name: 'evil gpj.exe x y.md' },
    { meaning: 'an astral character across the cut is kept whole', title: long, name: `${'a'.repeat(119)}😀.md` },
    { meaning: 'a cut inside plain text', title: 'c'.repeat(130), name: `${'c'.repeat(120)}.md` },
  ];
  it.each(cases)('$meaning', ({ title, name }) => expect(markdownFileName(title)).toBe(name));

  it('pads the step to two digits', () => {
    expect([1, 7, 42, 123].map(markdownImagePath)).toEqual(['images/step-01.png', 'images/step-07.png', 'images/step-42.png', 'images/step-123.png']);
  });
});

describe('markdownOf', () => {
  it('writes the blocks in order, one blank line apart, ending in a line break', () => {
    const model = {
      title: '<b>Q&A</b>',
      description: 'About\nit',
      appsLine: { text: 'Recorded in Orders.' },
      steps: [
        { index: 1, title: 'Open *it*', description: '', links: [{ label: 'Q (letter)', url: 'https://e.org/Q_(letter)' }], appLine: { text: 'In Orders' } },
        { index: 7, title: '   ', description: 'Then save.', links: [], appLine: null },
      ],
    };
    expect(markdownOf(model, new Map([[7, 'images/step-07.png']]))).toBe(
      [
        '# \\<b>Q&A\\</b>',
        'About it',
        '_Recorded in Orders._',
        '**In Orders**',
        '## 1. Open \\*it\\*\n\n[Q (letter)](https://e.org/Q_%28letter%29)',
        '## 7. Step 7\n\nThen save.\n\n![Step 7](images/step-07.png)',
      ].join('\n\n') + '\n',
    );
    expect(markdownOf({ title: 'T', description: ' ', appsLine: null, steps: [] }, new Map())).toBe('# T\n');
  });
});
