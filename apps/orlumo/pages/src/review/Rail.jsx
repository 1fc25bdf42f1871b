import { memo } from 'preact/compat';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { StepPicture } from '@travoline/recorder-ui/step-picture';
import { nameOf, railHeading } from './model.js';
import {
  SETTLE_MS,
  SHORTCUTS,
  armsDrag,
  dragStarted,
  dropIndex,
  liftedTop,
  makeRoom,
  outsideRail,
  railKey,
  scrollBy,
} from './rail.js';
import { InsertMenu } from './InsertMenu.jsx';

const pressKeys = (e) => e.key === 'Enter' || e.key === ' ';

function TextRow({ text, number, index, k, chosen, rail }) {
  const { t } = useWords();
  return (
    <div
      class={`review-row review-text-row ${chosen ? 'review-chosen' : ''}`}
      data-row={`text-${text.seq}`}
      role="button"
      tabIndex={chosen ? 0 : -1}
      aria-current={chosen ? 'step' : undefined}
      onClick={() => rail.current.chooseText(index, text.seq)}
      onKeyDown={(e) => rail.current.textKey(e, index, k, text)}
    >
      <span class="review-number">{number}</span>
      <span class="review-glyph" aria-label={t('review.textStep')} role="img">
        ¶
      </span>
      <span class="review-row-name">{text.title}</span>
    </div>
  );
}

// One step's part of the rail: its row, then its text steps, each followed by an insertion
// menu when the recording is editable. Drawn again only when what it shows changes.
const StepGroup = memo(function StepGroup({ step, index, number, chosen, chosenText, editable, shift, lifted, suggested, rail }) {
  const { t } = useWords();
  const name = nameOf(step);
  const after = step.after ?? [];
  const style = shift ? `transform: translateY(${shift}px)` : undefined;
  return (
    <li
      class={`review-group ${lifted ? 'review-lifted' : ''}`}
      data-group={index}
      style={style}
    >
      <div
        class={`review-row review-step-row ${chosen && chosenText === null ? 'review-chosen' : ''}`}
        data-row={`step-${index}`}
        role="button"
        tabIndex={chosen && chosenText === null ? 0 : -1}
        aria-current={chosen && chosenText === null ? 'step' : undefined}
        aria-keyshortcuts={editable ? SHORTCUTS : undefined}
        onClick={() => rail.current.click(index)}
        onKeyDown={(e) => rail.current.stepKey(e, index)}
        onPointerDown={(e) => rail.current.press(e, index)}
      >
        <span class="review-number">{number}</span>
        <span class="review-thumb">
          <StepPicture step={step} thumbnail bare fit="cover" />
        </span>
        <span class={`review-row-name ${name.kind === 'position' ? 'review-dim' : ''}`}>{name.text}</span>
        {suggested && <span class="review-badge">{t('review.suggested')}</span>}
      </div>
      {editable && (
        <InsertMenu
          onText={() => rail.current.addText(index, 0)}
          onRecord={() => rail.current.recordHere(index, 0)}
        />
      )}
      {after.map((text, k) => (
        <div key={text.seq} class="review-text-group">
          <TextRow text={text} number={number + 1 + k} index={index} k={k} chosen={chosenText === text.seq} rail={rail} />
          {editable && (
            <InsertMenu
              onText={() => rail.current.addText(index, k + 1)}
              onRecord={() => rail.current.recordHere(index, k + 1)}
            />
          )}
        </div>
      ))}
    </li>
  );
});

// The step rail: heading, rows, keys, drag to reorder and the foot.
export function Rail({ steps, chosen, chosenText, editable, suggested = () => false, actions, foot }) {
  const words = useWords();
  const list = useRef(null);
  const [drag, setDrag] = useState(null); // { from, to, dy, height, settling }
  const [focusAt, setFocusAt] = useState(null);
  const armed = useRef(null);
  const swallowClick = useRef(false);
  const rail = useRef(null);

  const focusRow = (selector) => setFocusAt({ selector });
  useLayoutEffect(() => {
    if (!focusAt) return;
    list.current?.querySelector(`[data-row="${focusAt.selector}"]`)?.focus();
    setFocusAt(null);
  }, [focusAt, steps]);

  const ask = (index) => actions.ask({ kind: 'remove', index });
  rail.current = {
    click(index) {
      if (swallowClick.current) {
        swallowClick.current = false;
        return;
      }
      actions.choose(index);
    },
    chooseText: (index, seq) => actions.chooseText(index, seq),
    stepKey(e, index) {
      if (pressKeys(e) && !e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey) {
        e.preventDefault();
        actions.choose(index);
        return;
      }
      const act = railKey(e, { index, count: steps.length, editable });
      if (!act) return;
      e.preventDefault();
      if (act.choose !== undefined) {
        actions.choose(act.choose);
        focusRow(`step-${act.choose}`);
      } else if (act.move) {
        actions.move(act.move.from, act.move.to).then((ok) => ok && focusRow(`step-${act.move.to}`));
      } else if (act.ask !== undefined) {
        ask(act.ask);
      }
    },
    textKey(e, index, k, text) {
      if (e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
      if (pressKeys(e)) {
        e.preventDefault();
        actions.chooseText(index, text.seq);
      } else if ((e.key === 'Delete' || e.key === 'Backspace') && editable) {
        e.preventDefault();
        actions.ask({ kind: 'removeText', index, seq: text.seq, title: text.title });
      } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
        e.preventDefault();
        const to = e.key === 'ArrowUp' ? index : index + 1;
        if (to < steps.length) {
          actions.choose(to);
          focusRow(`step-${to}`);
        }
      }
    },
    addText: (index, at) => actions.addText(index, at),
    recordHere: (after, at) => actions.recordHere(after, at),
    press(e, index) {
      if (!editable || !armsDrag(e) || drag?.settling) return;
      armed.current = { from: index, startY: e.clientY, startScroll: list.current.scrollTop, started: false };
    },
  };

  // The drag follows the pointer on the document, so leaving the row does not lose it.
  useEffect(() => {
    let frame = 0;
    let pointer = null;
    const measure = () => {
      const groups = [...list.current.querySelectorAll('li.review-group')];
      return groups.map((g) => ({ top: g.offsetTop, height: g.offsetHeight }));
    };
    const place = () => {
      const a = armed.current;
      if (!a?.started || !pointer) return;
      const box = list.current.getBoundingClientRect();
      const moved = pointer.y - a.startY + (list.current.scrollTop - a.startScroll);
      const first = a.rows[0].top;
      const last = a.rows[a.rows.length - 1].top + a.rows[a.rows.length - 1].height - a.rows[a.from].height;
      const top = liftedTop(a.rows[a.from].top + moved, first, last);
      const centres = a.rows.map((r) => r.top + r.height / 2);
      const out = outsideRail(pointer.x, box);
      const to = out ? a.from : dropIndex(a.from, top + a.rows[a.from].height / 2, centres);
      a.to = to;
      a.out = out;
      setDrag({ from: a.from, to, dy: top - a.rows[a.from].top, height: a.rows[a.from].height, settling: false });
    };
    const scroll = () => {
      frame = 0;
      const a = armed.current;
      if (!a?.started || !pointer) return;
      const box = list.current.getBoundingClientRect();
      const by = scrollBy(pointer.y, box);
      if (by !== 0) {
        const before = list.current.scrollTop;
        list.current.scrollTop += by;
        if (list.current.scrollTop !== before) place();
      }
      frame = requestAnimationFrame(scroll);
    };
    const end = () => {
      armed.current = null;
      pointer = null;
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
    };
    const move = (e) => {
      const a = armed.current;
      if (!a) return;
      pointer = { x: e.clientX, y: e.clientY };
      if (!a.started) {
        if (!dragStarted(a.startY, e.clientY)) return;
        a.started = true;
        a.rows = measure();
        frame = requestAnimationFrame(scroll);
      }
      e.preventDefault();
      place();
    };
    const up = () => {
      const a = armed.current;
      if (!a) return;
      if (!a.started) {
        armed.current = null;
        return;
      }
      swallowClick.current = true;
      setTimeout(() => (swallowClick.current = false), 0);
      const { from, to, out } = a;
      end();
      if (out || to === undefined || to === from) {
        setDrag(null);
        return;
      }
      setDrag((d) => d && { ...d, dy: a.rows[to].top - a.rows[from].top + (to > from ? a.rows[to].height - a.rows[from].height : 0), settling: true });
      setTimeout(() => {
        setDrag(null);
        actions.move(from, to);
      }, SETTLE_MS);
    };
    const key = (e) => {
      if (e.key === 'Escape' && armed.current?.started) {
        e.preventDefault();
        end();
        setDrag(null);
      }
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
    document.addEventListener('pointercancel', up);
    document.addEventListener('keydown', key, true);
    return () => {
      end();
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
      document.removeEventListener('pointercancel', up);
      document.removeEventListener('keydown', key, true);
    };
  }, [actions]);

  let number = 0;
  return (
    <nav class="review-rail" aria-label={words.t('review.steps')}>
      <h2 class="review-rail-heading">{railHeading(words, steps, editable)}</h2>
      <div class={`review-rail-list ${drag ? 'review-dragging' : ''}`} ref={list}>
        {editable && steps.length > 0 && (
          <InsertMenu onRecord={() => actions.recordHere(null, 0)} />
        )}
        <ul class="review-groups">
          {steps.map((step, index) => {
            const own = number + 1;
            number += 1 + (step.after ?? []).length;
            const isChosen = index === chosen;
            const holdsText = isChosen || (step.after ?? []).some((t) => t.seq === chosenText);
            let shift = 0;
            if (drag) shift = index === drag.from ? drag.dy : makeRoom(index, drag.from, drag.to, drag.height);
            return (
              <StepGroup
                key={step.seq}
                step={step}
                index={index}
                number={own}
                chosen={isChosen}
                chosenText={holdsText ? chosenText : null}
                editable={editable}
                shift={shift}
                lifted={drag?.from === index}
                suggested={suggested(step)}
                rail={rail}
              />
            );
          })}
        </ul>
      </div>
      {foot && <div class="review-rail-foot">{foot}</div>}
    </nav>
  );
}
