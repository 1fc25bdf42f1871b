import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { useStore } from '../../shared/use-store.js';
import { Glyph } from '../Glyph.jsx';
import { useRows, usePaneChange } from './rows.js';
import {
  SIDES,
  SIDE_WORDS,
  appSub,
  displayPick,
  isCurrent,
  targetLabel,
  targetLines,
  windowTitle,
} from './target.js';

const percent = (fraction) => `${(Number(fraction) || 0) * 100}%`;

// A picture that shows its glyph until it loads, and again when it fails.
function Picture({ src, glyph, class: className = '' }) {
  const [failed, setFailed] = useState(null);
  const shows = src && failed !== src;
  return (
    <span class={`chooser-picture ${className}`}>
      <Glyph name={glyph} class="chooser-picture-glyph" />
      {shows && <img src={src} alt="" draggable={false} onError={() => setFailed(src)} />}
    </span>
  );
}

// The target button: what the next recording captures, and the way into the chooser.
export function TargetButton({ home }) {
  const words = useWords();
  const { target } = useStore(home);
  const chooser = useStore(home.chooser);
  const button = useRef(null);
  const [failedIcon, setFailedIcon] = useState(null);
  const focusAsked = useRef(chooser.focusButton);
  useEffect(() => {
    if (focusAsked.current === chooser.focusButton) return;
    focusAsked.current = chooser.focusButton;
    button.current?.focus();
  }, [chooser.focusButton]);
  if (target?.screenOnly) return null;
  const kind = target?.kind ?? 'screen';
  const icon = (kind === 'app' || kind === 'window') && target?.icon && failedIcon !== target.icon ? target.icon : null;
  return (
    <button
      ref={button}
      type="button"
      class={`home-target ${target?.unready ? 'home-target-absent' : ''}`}
      aria-label={targetLabel(words, target)}
      aria-expanded={chooser.open ? 'true' : 'false'}
      data-absent={target?.unready ? 'true' : undefined}
      onClick={() => home.chooser.toggle()}
    >
      {icon ? (
        <img class="home-target-icon" src={icon} alt="" onError={() => setFailedIcon(icon)} />
      ) : (
        <Glyph name={kind === 'screen' ? 'screen' : kind} class="home-target-icon" />
      )}
      <span class="home-target-line">{targetLines(words, target).short}</span>
      <Glyph name="chevrons" class="home-target-chevrons" />
    </button>
  );
}

// One pressable card or row; a leaving one is inert and cannot be pressed.
function Choice({ row, current, onPress, class: className, children }) {
  const leaving = row?.leavingUntil != null;
  return (
    <button
      type="button"
      class={`${className} ${row?.arriving ? 'chooser-arriving' : ''} ${leaving ? 'chooser-leaving' : ''}`}
      aria-current={current && !leaving ? 'true' : undefined}
      aria-hidden={leaving ? 'true' : undefined}
      inert={leaving}
      tabIndex={leaving ? -1 : undefined}
      data-key={row?.key}
      onClick={() => !leaving && onPress()}
    >
      {children}
      {current && !leaving && <Glyph name="check" class="chooser-check" />}
    </button>
  );
}

const Placeholders = ({ count, class: className }) =>
  Array.from({ length: count }, (_, i) => <span key={i} class={`${className} chooser-placeholder`} aria-hidden="true" />);

function ScreenPane({ view, target, opening, onPick }) {
  const { t } = useWords();
  const { offer, remembered, pictures } = view;
  const displays = offer?.displays ?? null;
  const rows = useRows(displays, (d) => d.key, opening);
  if (!offer) return <div class="chooser-cards chooser-cards-one"><Placeholders count={1} class="chooser-card" /></div>;
  if (displays.length === 0)
    return remembered ? <div class="chooser-cards chooser-cards-one"><Placeholders count={1} class="chooser-card" /></div> : null;
  const only = displays.length === 1;
  return (
    <div class={`chooser-cards ${only ? 'chooser-cards-one' : ''}`}>
      {!only && (
        <Choice class="chooser-card" current={isCurrent(target, view.side, 'all')} onPress={() => onPick({ kind: 'screen', display: null })}>
          <span class="chooser-picture chooser-arrangement" aria-hidden="true">
            {displays.map((d) => (
              <span
                key={d.key}
                class="chooser-tile"
                data-display={d.key}
                style={{ left: percent(d.place?.x), top: percent(d.place?.y), width: percent(d.place?.width), height: percent(d.place?.height) }}
              >
                {pictures[d.key]?.tile && <img src={pictures[d.key].tile} alt="" draggable={false} />}
              </span>
            ))}
          </span>
          <span class="chooser-caption">
            <Glyph name="screen" />
            <span class="chooser-name">{t('recording.allDisplays')}</span>
          </span>
        </Choice>
      )}
      {rows.map((row) => (
        <Choice
          key={row.key}
          row={row}
          class="chooser-card"
          current={isCurrent(target, view.side, 'display', { key: row.key, only })}
          onPress={() => onPick(displayPick(offer, row.key))}
        >
          <Picture src={pictures[row.key]?.url} glyph="display" />
          <span class="chooser-caption">
            <Glyph name="display" />
            <span class="chooser-name">{row.item.name}</span>
            {row.item.sub && <span class="chooser-sub">{row.item.sub}</span>}
          </span>
        </Choice>
      ))}
    </div>
  );
}

function AppPane({ view, target, opening, onPick }) {
  const words = useWords();
  const { offer, remembered, problem } = view;
  const apps = offer?.apps ?? null;
  const rows = useRows(apps, (a) => a.pid, opening);
  if (!offer || (remembered && apps.length === 0)) return <div class="chooser-rows"><Placeholders count={3} class="chooser-row" /></div>;
  if (apps.length === 0) return problem === 'unread' ? null : <p class="chooser-none">{words.t('recording.noneOpen')}</p>;
  return (
    <div class="chooser-rows">
      {rows.map((row) => {
        const sub = appSub(words, offer, row.item);
        return (
          <Choice
            key={row.key}
            row={row}
            class="chooser-row"
            current={isCurrent(target, view.side, 'app', row.item)}
            onPress={() => onPick({ kind: 'app', pid: row.item.pid })}
          >
            <Picture src={row.item.icon} glyph="app" class="chooser-app-icon" />
            <span class="chooser-row-text">
              <span class="chooser-name">{row.item.name}</span>
              {sub && <span class="chooser-sub">{sub}</span>}
            </span>
          </Choice>
        );
      })}
    </div>
  );
}

function WindowPane({ view, target, opening, onPick }) {
  const words = useWords();
  const { offer, remembered, problem, previews } = view;
  const windows = offer?.windows ?? null;
  // A row remembers whether its title was a remembered one.
  const shown = windows?.map((w) => ({ ...w, remembered }));
  const rows = useRows(shown ?? null, (w) => w.id, opening);
  if (!offer || (remembered && windows.length === 0))
    return <div class="chooser-cards"><Placeholders count={4} class="chooser-card" /></div>;
  if (windows.length === 0) return problem === 'unread' ? null : <p class="chooser-none">{words.t('recording.noneOpen')}</p>;
  const iconOf = (pid) => offer.apps.find((a) => a.pid === pid)?.icon ?? null;
  return (
    <div class="chooser-cards">
      {rows.map((row) => (
        <Choice
          key={row.key}
          row={row}
          class="chooser-card"
          current={isCurrent(target, view.side, 'window', row.item)}
          onPress={() => onPick({ kind: 'window', window: row.item.id })}
        >
          <Picture src={previews[row.item.id]} glyph="window" />
          <span class="chooser-caption">
            <Picture src={iconOf(row.item.pid)} glyph="app" class="chooser-app-icon" />
            {row.item.remembered ? (
              <span class="chooser-name chooser-title-placeholder" aria-hidden="true" />
            ) : (
              <span class="chooser-name">{windowTitle(words, row.item)}</span>
            )}
          </span>
        </Choice>
      ))}
    </div>
  );
}

const PANES = { screen: ScreenPane, app: AppPane, window: WindowPane };

function Pane({ side, leaving, ...props }) {
  const Shown = PANES[side];
  return (
    <div
      class={`chooser-pane ${leaving ? 'chooser-pane-leaving' : ''}`}
      data-side={side}
      inert={leaving}
      aria-hidden={leaving ? 'true' : undefined}
    >
      <Shown {...props} view={{ ...props.view, side }} />
    </div>
  );
}

// The chooser over the Record view: the sides, the side's pane, and what went wrong.
export function Chooser({ home }) {
  const { t } = useWords();
  const chooser = useStore(home.chooser);
  const { target } = useStore(home);
  const radios = useRef({});
  const view = chooser.open ? chooser : chooser.closing;
  const side = view?.side ?? 'screen';
  const leavingSide = usePaneChange(side);
  useEffect(() => {
    if (chooser.open) radios.current[home.chooser.get().side]?.focus();
  }, [chooser.open]);
  if (!view) return null;
  const closing = !chooser.open;
  const opening = closing ? 'closing' : chooser.generation;
  const pick = (choice) => !closing && home.chooser.pick(choice);
  const move = (event) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (!step) return;
    event.preventDefault();
    const next = SIDES[(SIDES.indexOf(side) + step + SIDES.length) % SIDES.length];
    home.chooser.chooseSide(next);
    radios.current[next]?.focus();
  };
  const paneProps = { view, target, opening, onPick: pick };
  return (
    <div class={`chooser-layer ${closing ? 'chooser-closing' : ''}`} inert={closing} aria-hidden={closing ? 'true' : undefined}>
      <div class="chooser-scrim" onClick={() => home.chooser.close()} />
      <div class="chooser" role="dialog" aria-label={t('recording.target')}>
        <div class="chooser-sides" role="radiogroup" aria-label={t('recording.target')} onKeyDown={move}>
          {SIDES.map((s) => (
            <button
              key={s}
              ref={(node) => (radios.current[s] = node)}
              type="button"
              role="radio"
              class="chooser-side"
              aria-checked={s === side ? 'true' : 'false'}
              tabIndex={s === side ? 0 : -1}
              onClick={() => s !== side && home.chooser.chooseSide(s)}
            >
              {t(SIDE_WORDS[s])}
            </button>
          ))}
        </div>
        <div class="chooser-panes">
          {leavingSide && <Pane key={`leaving-${leavingSide}`} side={leavingSide} leaving {...paneProps} />}
          <Pane key={side} side={side} {...paneProps} />
        </div>
        {view.problem && (
          <p class="chooser-problem" role="status">
            {t(view.problem === 'unread' ? 'recording.targetsUnread' : 'recording.pickFailed')}
          </p>
        )}
      </div>
    </div>
  );
}
