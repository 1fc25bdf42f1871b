import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { collectionsOf, viewOf } from './model.js';
import { collectionSubmenu, menuPlace, oneGuideMenu, severalGuidesMenu, submenuLeft } from './menus.js';
import { Icon } from './Icons.jsx';
import { useClosing } from '../shared/presence.js';

export const CLOSING_MS = 100;

// A menu, once gone, stays drawn for a moment as closing: [shown, closing].
export const useMenuClosing = (value) => useClosing(value, CLOSING_MS);

const rectOf = (el) => {
  const r = el?.getBoundingClientRect?.();
  return r ? { left: r.left, top: r.top, right: r.right, bottom: r.bottom } : null;
};

const WINDOW = () => ({ left: 0, top: 0, right: globalThis.innerWidth ?? 0, bottom: globalThis.innerHeight ?? 0 });

// Arrow keys move through a menu's entries.
function arrows(event) {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  event.preventDefault();
  const entries = [...event.currentTarget.querySelectorAll(':scope > [role^="menuitem"]:not([disabled])')];
  if (entries.length === 0) return;
  const at = entries.indexOf(document.activeElement);
  const step = event.key === 'ArrowDown' ? 1 : -1;
  entries[(at + step + entries.length) % entries.length].focus();
}

// A menu placed at its anchor inside the scrolling body, over a layer whose click closes it.
function Floating({ anchor, align, body, closing, onClose, label, class: className = '', children }) {
  const menu = useRef(null);
  const [place, setPlace] = useState(null);
  useLayoutEffect(() => {
    if (closing || !menu.current) return;
    const size = { width: menu.current.offsetWidth, height: menu.current.offsetHeight };
    setPlace(menuPlace({ anchor: anchor ?? { left: 0, right: 0, top: 0, bottom: 0 }, size, body: rectOf(body) ?? WINDOW(), align }));
  }, [anchor, closing]);
  useEffect(() => {
    if (!closing) menu.current?.querySelector('[role^="menuitem"]:not([disabled])')?.focus({ preventScroll: true });
  }, []);
  const stop = (event) => event.stopPropagation();
  return (
    <div class={`qx-menu-layer ${closing ? 'qx-closing' : ''}`} inert={closing || undefined} aria-hidden={closing ? 'true' : undefined}>
      <div
        class="qx-click-away"
        onClick={onClose}
        onContextMenu={(event) => {
          event.preventDefault();
          onClose();
        }}
      />
      <div
        ref={menu}
        class={`qx-menu ${className} ${place?.above ? 'qx-above' : ''}`}
        role="menu"
        aria-label={label}
        style={place ? { left: `${place.left}px`, top: `${place.top}px` } : { visibility: 'hidden', left: '0px', top: '0px' }}
        onClick={stop}
        onDblClick={stop}
        onContextMenu={(event) => {
          event.preventDefault();
          event.stopPropagation();
        }}
        onKeyDown={arrows}
      >
        {children}
      </div>
    </div>
  );
}

function Entry({ entry, onChoose, onEnter, expanded, rowRef }) {
  if (entry.separator) return <div class="qx-menu-separator" role="separator" />;
  return (
    <button
      ref={rowRef}
      type="button"
      role="menuitem"
      class={`qx-menu-item ${entry.danger ? 'qx-danger' : ''}`}
      disabled={entry.disabled}
      aria-haspopup={entry.submenu ? 'menu' : undefined}
      aria-expanded={entry.submenu ? (expanded ? 'true' : 'false') : undefined}
      onPointerEnter={onEnter}
      onClick={onChoose}
      onKeyDown={(event) => {
        if (entry.submenu && event.key === 'ArrowRight') {
          event.preventDefault();
          onChoose();
        }
      }}
    >
      <span class="qx-menu-label">{entry.label}</span>
      {entry.submenu && <Icon name="chevron" class="qx-menu-chevron" />}
    </button>
  );
}

// The collection submenu beside its row: to the right, or to the left near the body's edge.
function Submenu({ library, s, cards, row, body, onBack }) {
  const words = useWords();
  const menu = useRef(null);
  const [place, setPlace] = useState(null);
  const libraryOf = cards[0]?.library;
  const sub = collectionSubmenu(words, {
    cards,
    view: viewOf(s.libraries, libraryOf),
    collections: collectionsOf(libraryOf, s.libraries, s.guides, words.language),
  });
  useLayoutEffect(() => {
    const r = rectOf(row);
    // Beside the menu that holds the row, level with the row.
    const beside = rectOf(row?.closest('.qx-menu')) ?? r;
    if (!r || !menu.current) return;
    const width = menu.current.offsetWidth;
    const height = menu.current.offsetHeight;
    const edges = rectOf(body) ?? WINDOW();
    const left = submenuLeft({ row: beside, width, body: edges });
    const top = Math.max(edges.top, Math.min(r.top - 5, edges.bottom - height));
    setPlace({ left: left ? Math.max(0, beside.left - width) : beside.right, top, leftward: left });
  }, [row]);
  useEffect(() => {
    menu.current?.querySelector('[role^="menuitem"]')?.focus({ preventScroll: true });
  }, []);
  return (
    <div
      ref={menu}
      class={`qx-menu qx-submenu ${place?.leftward ? 'qx-leftward' : ''}`}
      role="menu"
      aria-label={sub.heading}
      style={place ? { left: `${place.left}px`, top: `${place.top}px` } : { visibility: 'hidden', left: '0px', top: '0px' }}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'ArrowLeft' || event.key === 'Escape') {
          event.preventDefault();
          onBack();
          return;
        }
        arrows(event);
      }}
    >
      <p class="qx-menu-heading" role="presentation">
        {sub.heading}
      </p>
      {sub.rows.map((r) => (
        <button
          key={r.name ?? '\u0000none'}
          type="button"
          role="menuitemradio"
          aria-checked={r.checked ? 'true' : 'false'}
          class="qx-menu-item qx-menu-check"
          onClick={() => library.choice('move', r.name)}
        >
          <span class="qx-menu-mark">{r.checked && <Icon name="check" />}</span>
          <span class="qx-menu-label">{r.label}</span>
        </button>
      ))}
      <div class="qx-menu-separator" role="separator" />
      <button type="button" role="menuitem" class="qx-menu-item qx-menu-check" onClick={() => library.choice('newCollection')}>
        <span class="qx-menu-mark" />
        <span class="qx-menu-label">{sub.newLabel}</span>
      </button>
    </div>
  );
}

// The open card menu: one guide's, or several selected guides'.
export function CardMenu({ library, s, body }) {
  const words = useWords();
  const [menu, closing] = useMenuClosing(s.menu);
  const [subOpen, setSubOpen] = useState(false);
  const moveRow = useRef(null);
  const [row, setRow] = useState(null);
  const drawn = useRef([]);
  useEffect(() => setSubOpen(false), [menu]);
  if (!menu) return null;
  // A closing menu shows the cards it last showed.
  const cards = closing ? drawn.current : library.menuCards(menu);
  drawn.current = cards;
  if (cards.length === 0) return null;
  const entries = menu.several ? severalGuidesMenu(words, cards) : oneGuideMenu(words, cards[0]);
  const toggle = () => {
    setRow(moveRow.current);
    setSubOpen((open) => !open);
  };
  return (
    <Floating
      key={`${menu.key}:${menu.several ? 'several' : 'one'}:${JSON.stringify(menu.anchor)}`}
      anchor={menu.anchor}
      align={menu.button ? 'end' : 'start'}
      body={body}
      closing={closing}
      onClose={() => library.closeMenu()}
      label={menu.several ? words.tn('orlumoLibrary.selectedGuides', cards.length) : cards[0].title}
    >
      {entries.map((entry, i) =>
        entry.separator ? (
          <Entry key={`sep${i}`} entry={entry} />
        ) : (
          <Entry
            key={entry.id}
            entry={entry}
            expanded={entry.submenu && subOpen}
            rowRef={entry.submenu ? moveRow : undefined}
            onEnter={() => {
              if (entry.submenu && !entry.disabled) {
                setRow(moveRow.current);
                setSubOpen(true);
              } else if (!entry.submenu) setSubOpen(false);
            }}
            onChoose={() => (entry.submenu ? toggle() : library.choice(entry.id))}
          />
        ),
      )}
      {subOpen && row && !closing && (
        <Submenu
          library={library}
          s={s}
          cards={cards}
          row={row}
          body={body}
          onBack={() => {
            setSubOpen(false);
            moveRow.current?.focus();
          }}
        />
      )}
    </Floating>
  );
}

// The small menu of a sidebar collection: Rename and Delete.
export function CollectionMenu({ library, s, body }) {
  const { t } = useWords();
  const [menu, closing] = useMenuClosing(s.collectionMenu);
  if (!menu) return null;
  const at = menu.at ?? { x: 0, y: 0 };
  return (
    <Floating
      anchor={{ left: at.x, right: at.x, top: at.y, bottom: at.y }}
      body={null}
      closing={closing}
      onClose={() => library.closeCollectionMenu()}
      label={menu.name}
      class="qx-collection-menu"
    >
      <button type="button" role="menuitem" class="qx-menu-item" onClick={() => library.renameCollection(menu.library, menu.name)}>
        <span class="qx-menu-label">{t('orlumoLibrary.rename')}</span>
      </button>
      <button type="button" role="menuitem" class="qx-menu-item qx-danger" onClick={() => library.deleteCollection(menu.library, menu.name)}>
        <span class="qx-menu-label">{t('common.delete')}</span>
      </button>
    </Floating>
  );
}
