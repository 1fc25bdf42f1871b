// The card menus: which entries the menu of one guide or of several shows, the collection
// submenu with its check, and where a menu and its submenu go.
import { libraryName } from '../shared/library-names.js';

const SEPARATOR = Object.freeze({ separator: true });

const item = (id, label, more = {}) => ({ id, label, disabled: false, danger: false, submenu: false, ...more });

// The menu of one guide.
export function oneGuideMenu({ t }, card) {
  if (card.unreadable) return [item('delete', t('common.delete'), { danger: true })];
  return [
    item('view', t('orlumoLibrary.view')),
    item('edit', t('orlumoLibrary.edit')),
    ...(card.runsHere === true ? [item('run', t('orlumoLibrary.run'))] : []),
    SEPARATOR,
    item('move', t('orlumoLibrary.moveToCollection'), { submenu: true }),
    item('rename', t('orlumoLibrary.rename')),
    item('duplicate', t('orlumoLibrary.duplicate')),
    item('translate', t('orlumoTranslate.translateMenu')),
    item('export', t('orlumoLibrary.export')),
    SEPARATOR,
    item('delete', t('common.delete'), { danger: true }),
  ];
}

// The menu of several selected guides.
export function severalGuidesMenu({ t, tn }, cards) {
  const unreadable = cards.some((c) => c.unreadable);
  const libraries = new Set(cards.map((c) => c.library));
  const n = cards.length;
  return [
    item('move', t('orlumoLibrary.moveToCollection'), {
      submenu: true,
      disabled: unreadable || libraries.size > 1,
    }),
    SEPARATOR,
    item('duplicate', tn('orlumoLibrary.duplicateGuides', n), { disabled: unreadable }),
    item('translate', tn('orlumoLibrary.translateGuides', n), { disabled: unreadable }),
    item('export', tn('orlumoLibrary.exportGuides', n), { disabled: unreadable }),
    SEPARATOR,
    item('delete', tn('orlumoLibrary.deleteGuides', n), { danger: true }),
  ];
}

// The collection the guides share: a name, null for none, undefined when they differ.
export function commonCollection(cards) {
  const of = (c) => (typeof c.collection === 'string' && c.collection ? c.collection : null);
  if (cards.length === 0) return undefined;
  const first = of(cards[0]);
  return cards.every((c) => of(c) === first) ? first : undefined;
}

// The collection submenu for the guides of one library: its heading and rows, with the check
// on the guides' common collection.
export function collectionSubmenu(words, { cards, view, collections }) {
  const shared = commonCollection(cards);
  return {
    heading: words.t('orlumoLibrary.collectionsIn', { library: libraryName(words, view ?? cards[0]?.library) }),
    rows: [
      ...collections.map((name) => ({ name, label: name, checked: shared === name })),
      { name: null, label: words.t('orlumoLibrary.noCollection'), checked: shared === null },
    ],
    newLabel: words.t('orlumoLibrary.newCollectionAction'),
  };
}

// Where a menu of `size` goes for the `anchor` it opens from, inside the scrolling `body` (all in
// viewport pixels): below, or above when it would run past the body's bottom and there is more
// room above; its start at the anchor's start, or its end at the anchor's end, kept inside.
export function menuPlace({ anchor, size, body, align = 'start' }) {
  const roomBelow = body.bottom - anchor.bottom;
  const roomAbove = anchor.top - body.top;
  const above = anchor.bottom + size.height > body.bottom && roomAbove > roomBelow;
  const top = above ? anchor.top - size.height : anchor.bottom;
  let left = align === 'end' ? anchor.right - size.width : anchor.left;
  left = Math.min(left, body.right - size.width);
  left = Math.max(left, body.left);
  return { left, top, above };
}

// The submenu opens to the left of its row when it would run past the body's right edge.
export const submenuLeft = ({ row, width, body }) => row.right + width > body.right;
