import { useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { libraryName } from '../shared/library-names.js';
import { ReachLine } from '../shared/reach.jsx';
import { cardKey, groupFlipKey, sectionFlipKey, viewOf } from './model.js';
import { createFlip } from './flip.js';
import { Card } from './Card.jsx';
import { LibraryIcon } from './Icons.jsx';
import { reducedMotion } from '../shared/presence.js';

export { reducedMotion };

// A section's head: the library's icon, name and count, and the server's reach line.
export function SectionHead({ section, s, flip = false }) {
  const words = useWords();
  const view = viewOf(s.libraries, section.library);
  return (
    <div class="qx-section-head" data-flip={flip ? sectionFlipKey(section) : undefined}>
      <LibraryIcon library={section.library} />
      <h2 class="qx-section-name">{libraryName(words, view ?? section.library)}</h2>
      <span class="qx-count-badge">{section.count}</span>
      {section.library === 'server' && s.server && <ReachLine reach={s.server.reach} />}
    </div>
  );
}

export function Grid({ library, s, sectionList, selecting, now }) {
  const grid = useRef(null);
  const ghosts = useRef(null);
  const flip = useMemo(() => createFlip({ reduced: reducedMotion }), []);
  const selected = new Set(s.selection.selected);

  useLayoutEffect(() => {
    flip.attach(grid.current, ghosts.current);
    return () => flip.detach();
  }, [flip]);
  useLayoutEffect(() => flip.update());
  useEffect(() => {
    if (typeof ResizeObserver !== 'function' || !grid.current) return undefined;
    let first = true;
    const watch = new ResizeObserver(() => {
      if (first) first = false;
      else flip.resized();
    });
    watch.observe(grid.current);
    return () => watch.disconnect();
  }, [flip]);

  const items = [];
  sectionList.forEach((section, i) => {
    if (section.library !== null && (s.place.kind !== 'all' || i > 0))
      items.push(<SectionHead key={sectionFlipKey(section)} section={section} s={s} flip />);
    for (const group of section.groups) {
      if (group.name !== null) {
        const key = groupFlipKey(section, group);
        items.push(
          <div key={key} class="qx-group-head" data-flip={key}>
            <h3 class="qx-group-name">{group.name}</h3>
            <span class="qx-group-count">{group.cards.length}</span>
          </div>,
        );
      }
      for (const card of group.cards) {
        const k = cardKey(card);
        items.push(
          <Card
            key={k}
            library={library}
            card={card}
            cardKey={k}
            s={s}
            selected={selected.has(k)}
            selecting={selecting}
            now={now}
          />,
        );
      }
    }
  });

  return (
    <div ref={grid} class="qx-grid" role="listbox" aria-multiselectable="true">
      {items}
      <div ref={ghosts} class="qx-ghosts" aria-hidden="true" />
    </div>
  );
}
