import { describe, expect, it } from 'vitest';
import { wordsIn } from '../shared/words.js';
import { collectionSubmenu, commonCollection, menuPlace, oneGuideMenu, severalGuidesMenu, submenuLeft } from './menus.js';
import { card, libraryView, unreadable } from './fixtures.js';

const en = wordsIn('en');
// Entries as "label", "label (off)", "label (danger)" and "—" for separators.
const drawn = (entries) =>
  entries.map((e) => (e.separator ? '\u2014' : `${e.label}${e.disabled ? ' (off)' : ''}${e.danger ? ' (danger)' : ''}${e.submenu ? ' \u25b8' : ''}`));

describe('the card menus', () => {
  it.each([
    ['a readable guide that runs here', card(), ['View', 'Edit', 'Run', '\u2014', 'Move to collection \u25b8', 'Rename', 'Duplicate', 'Translate\u2026', 'Export\u2026', '\u2014', 'Delete (danger)']],
    ['a readable guide recorded elsewhere', card({ runsHere: false }), ['View', 'Edit', '\u2014', 'Move to collection \u25b8', 'Rename', 'Duplicate', 'Translate\u2026', 'Export\u2026', '\u2014', 'Delete (danger)']],
    ['an unreadable guide', unreadable(), ['Delete (danger)']],
  ])('one guide: %s', (_meaning, c, want) => {
    expect(drawn(oneGuideMenu(en, c))).toEqual(want);
  });

  it.each([
    ['of one library', [card(), card()], ['Move to collection \u25b8', '\u2014', 'Duplicate 2 guides', 'Translate 2 guides\u2026', 'Export 2 guides as .pqz\u2026', '\u2014', 'Delete 2 guides\u2026 (danger)']],
    ['across libraries', [card(), card({ library: 'folder' }), card()], ['Move to collection (off) \u25b8', '\u2014', 'Duplicate 3 guides', 'Translate 3 guides\u2026', 'Export 3 guides as .pqz\u2026', '\u2014', 'Delete 3 guides\u2026 (danger)']],
    ['with an unreadable one', [card(), unreadable()], ['Move to collection (off) \u25b8', '\u2014', 'Duplicate 2 guides (off)', 'Translate 2 guides\u2026 (off)', 'Export 2 guides as .pqz\u2026 (off)', '\u2014', 'Delete 2 guides\u2026 (danger)']],
  ])('several guides: %s', (_meaning, cards, want) => {
    expect(drawn(severalGuidesMenu(en, cards))).toEqual(want);
  });

  it.each([
    ['one guide in a collection', [card({ collection: 'Team' })], 'Team'],
    ['one guide without one', [card()], null],
    ['several sharing one', [card({ collection: 'Team' }), card({ collection: 'Team' })], 'Team'],
    ['several without one', [card(), card()], null],
    ['several apart', [card({ collection: 'Team' }), card()], undefined],
  ])('the submenu\u2019s check: %s', (_meaning, cards, want) => {
    expect(commonCollection(cards)).toBe(want);
    const sub = collectionSubmenu(en, { cards, view: libraryView('local'), collections: ['Invoices', 'Team'] });
    expect(sub.heading).toBe('Collections in On this Mac');
    expect(sub.rows.map((r) => [r.label, r.checked])).toEqual([
      ['Invoices', false],
      ['Team', want === 'Team'],
      ['No collection', want === null],
    ]);
    expect(sub.newLabel).toBe('New collection\u2026');
  });

  it('names the folder library by its folder in the heading', () => {
    const sub = collectionSubmenu(en, { cards: [card({ library: 'folder' })], view: libraryView('folder', { name: 'Share' }), collections: [] });
    expect(sub.heading).toBe('Collections in Share');
  });
});

describe('where a menu opens', () => {
  const body = { left: 200, top: 50, right: 960, bottom: 640 };
  const size = { width: 220, height: 300 };
  it.each([
    ['below a card with room', { left: 400, right: 400, top: 100, bottom: 100 }, 'start', { left: 400, top: 100, above: false }],
    ['above near the bottom', { left: 400, right: 400, top: 600, bottom: 600 }, 'start', { left: 400, top: 300, above: true }],
    ['below when past the bottom but less room above', { left: 400, right: 400, top: 344, bottom: 344 }, 'start', { left: 400, top: 344, above: false }],
    ['its end at a button\u2019s end', { left: 500, right: 524, top: 100, bottom: 124 }, 'end', { left: 304, top: 124, above: false }],
    ['kept inside on the right', { left: 900, right: 900, top: 100, bottom: 100 }, 'start', { left: 740, top: 100, above: false }],
    ['kept inside on the left', { left: 250, right: 274, top: 100, bottom: 124 }, 'end', { left: 200, top: 124, above: false }],
  ])('%s', (_meaning, anchor, align, want) => {
    expect(menuPlace({ anchor, size, body, align })).toEqual(want);
  });

  it('opens the submenu to the left near the right edge', () => {
    expect(submenuLeft({ row: { left: 500, right: 720 }, width: 200, body })).toBe(false);
    expect(submenuLeft({ row: { left: 700, right: 920 }, width: 200, body })).toBe(true);
  });
});
