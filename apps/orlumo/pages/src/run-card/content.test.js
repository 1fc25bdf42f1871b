import { describe, expect, it } from 'vitest';
import { wordsIn } from '../shared/words.js';
import { contentKey, contentOf, eyebrowOf } from './content.js';
import { standaloneAt, withBoldQuotes, withIcon } from './text-parts.js';
import { problem, view } from './fixtures.js';

const { t } = wordsIn('en');
const shot = 'qxrun://localhost/0123456789abcdef0123456789abcdef';
const box = { x: 1, y: 1, width: 1, height: 1 };

describe('the card by phase', () => {
  const cases = [
    ['looking', { phase: 'looking' }, ['Looking for this step’s element…', false, null], null, false, 'Next'],
    ['looking with look-alikes', { phase: 'looking', lookAlikes: [box] },
      ['More than one element matches this step. Click the right one.', false, null], null, false, 'Next'],
    ['not found', { phase: 'notFound', shot }, ['Couldn\'t find this step\'s element here.', false,
      'The app may have changed since this step was recorded. To move on, press “Skip”.'],
      ['Point out the right element', 'pick',
        'Future runs will use the element you click for this step. To move on without fixing it, press “Skip”.'],
      true, 'Skip'],
    ['not found, look-alikes', { phase: 'notFound', lookAlikes: [box] },
      ['More than one element matches this step. Click the right one.', false, null],
      ['Point out the right element', 'pick',
        'Future runs will use the element you click for this step. To move on without fixing it, press “Skip”.'],
      false, 'Skip'],
    ['not found, a typing step', { phase: 'notFound', typing: true, shot }, ['Couldn\'t find this step\'s element here.', false,
      'The app may have changed since this step was recorded. To move on, press “Skip”.'], null, true, 'Skip'],
    ['not found, picking', { phase: 'notFound', picking: true, shot },
      ['Click the element this step should use. If it only appears after another click, such as on a menu or a tab, make that click first.',
        true, null], ['Cancel', 'pick', null], false, 'Skip'],
    ['closed', { phase: 'closed' }, ['Orders is not open.', false, null], ['Open Orders', 'open', null], false, 'Skip'],
    ['away', { phase: 'away' }, ['Orders is behind another app.', false, null], ['Switch to Orders', 'open', null], false, 'Skip'],
    ['absent', { phase: 'absent' }, ['This step was recorded in Orders, which this Mac does not have.', false, null], null, false,
      'Skip'],
    ['told with keys', { phase: 'told', keys: ['⌘', 'S'], shot }, ['Press these keys, then press “Next”.', true, null],
      ['Next', 'next', null], true, 'Next'],
    ['told with a screenshot', { phase: 'told', shot }, ['Do this step as the screenshot shows, then press “Next”.', true, null],
      ['Next', 'next', null], true, 'Next'],
    ['told with none', { phase: 'told' }, ['Do this step, then press “Next”.', true, null], ['Next', 'next', null], false, 'Next'],
    ['showing a named reveal', { reveal: 'File' }, ['First, click “File”.', true, null], null, false, 'Next'],
    ['showing a reveal without a name', { reveal: '' }, ['First, click the control in the ring.', true, null], null, false, 'Next'],
    ['waiting ignores the reveal', { phase: 'waiting', reveal: 'File' }, null, null, false, 'Next'],
    ['showing a typing step', { typing: true },
      ['Type your value into the highlighted field. The next step shows when you stop typing or press Next.', true, null], null,
      false, 'Next'],
    ['waiting, already done', { phase: 'waiting', already: true },
      ['This is already done. To move on, press “Next”.', true, null], ['Next', 'next', null], false, 'Next'],
    ['showing', {}, null, null, false, 'Next'],
  ];
  it.each(cases)('%s', (_why, over, note, action, withShot, next) => {
    const c = contentOf(view(over), t);
    expect(c.kind).toBe('step');
    expect(c.title).toBe('Click Save draft');
    expect(c.note && [c.note.text, c.note.info, c.note.more]).toEqual(note);
    expect(c.action && [c.action.text, c.action.press, c.action.more]).toEqual(action);
    expect(c.shot).toBe(withShot);
    expect(c.next).toBe(next);
  });

  it.each([
    ['notConnected', 'Connect the workspace this guide is in, then open the link again.'],
    ['keyRefused', 'This guide\'s workspace is no longer connected on this Mac. Reconnect it in Settings.'],
    ['notFound', 'This guide is not in its workspace, or you cannot open it.'],
    ['notRunnable', 'This guide cannot run in the desktop app. A guide runs here when every step is a click or typing recorded with the desktop app.'],
    ['recordedElsewhere', 'This guide was recorded on another system, so it does not run on this Mac.'],
    ['unreachable', 'Could not reach Travoline. Open the link again.'],
    ['unreadable', 'The steps could not be read. Open the link again.'],
    [null, 'Could not reach Travoline. Open the link again.'],
  ])('the problem card for %s', (which, word) => {
    const v = problem({ problem: which });
    expect(contentOf(v, t)).toEqual({ kind: 'problem', title: word, note: null, action: { text: 'Close', press: 'close' }, shot: false });
    expect(eyebrowOf(v, t)).toBe('Send an order');
  });

  it('has nothing to show without a step, and the completion card is its own', () => {
    expect(contentOf(view({ phase: 'loading', step: null }), t)).toBeNull();
    expect(contentOf(view({ phase: 'done', step: null }), t)).toBeNull();
    expect(contentOf(null, t)).toBeNull();
  });

  it('says the step, paused or not', () => {
    expect(eyebrowOf(view(), t)).toBe('Step 2 of 5');
    expect(eyebrowOf(view({ paused: true }), t)).toBe('Paused · Step 2 of 5');
  });

  it('builds the card again only when its content changed', () => {
    const key = contentKey(view());
    expect(contentKey(view({ paused: true, keysHeld: ['⌘'], target: box }))).toBe(key);
    for (const over of [{ step: 3 }, { phase: 'waiting' }, { typing: true }, { already: true }, { shot }, { title: 'x' },
      { description: 'x' }, { app: 'x' }, { appIcon: shot }, { problem: 'x' }, { picking: true }, { lookAlikes: [box] },
      { reveal: '' }])
      expect(contentKey(view(over)), JSON.stringify(over)).not.toBe(key);
  });
});

describe('outside text as pieces', () => {
  it.each([
    ['the name itself', 'Mail', 'Mail', 0],
    ['inside a longer word first', 'Mailbox settings in Mail.', 'Mail', 20],
    ['with a digit after it', 'Mail2 and Mail', 'Mail', 10],
    ['only inside words', 'Mailbox, GMail', 'Mail', -1],
    ['after a letter outside the Latin script', 'éMail Mail', 'Mail', 6],
    ['no name', 'Mail', '', -1],
  ])('finds a standalone name: %s', (_why, text, name, at) => {
    expect(standaloneAt(text, name)).toBe(at);
  });

  it('puts the icon before the first standalone name only, and none without an icon', () => {
    expect(withIcon('Mailbox opens in Mail.', 'Mail', 'icon')).toEqual([{ text: 'Mailbox opens in ' }, { icon: true }, { text: 'Mail.' }]);
    expect(withIcon('Orders is not open.', 'Orders', 'icon')).toEqual([{ icon: true }, { text: 'Orders is not open.' }]);
    expect(withIcon('Orders is not open.', 'Orders', null)).toEqual([{ text: 'Orders is not open.' }]);
  });

  it.each([
    ['English', 'First, click “File”.', ['First, click “', 'File', '”.']],
    ['German', 'Klicke zuerst auf „Datei“.', ['Klicke zuerst auf „', 'Datei', '“.']],
    ['French', 'Cliquez sur « Fichier » puis « Ouvrir ».', ['Cliquez sur « ', 'Fichier', ' » puis « ', 'Ouvrir', ' ».']],
    ['Spanish', 'Pulsa «Omitir».', ['Pulsa «', 'Omitir', '».']],
    ['plain quotes', 'Press "Skip" now', ['Press "', 'Skip', '" now']],
    ['none', 'Nothing quoted', ['Nothing quoted']],
  ])('shows quoted names in bold: %s', (_why, text, pieces) => {
    const parts = withBoldQuotes(text);
    expect(parts.map((p) => p.text)).toEqual(pieces);
    expect(parts.filter((p) => p.bold).map((p) => p.text)).toEqual(pieces.filter((_, i) => i % 2 === 1));
  });
});
