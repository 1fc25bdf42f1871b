import './reach.css';
import { useWords } from '@travoline/recorder-ui/words-context';

// The server view's reach as a word and the kind of its dot.
const REACH = {
  unknown: { word: 'orlumoServer.connecting', dot: 'waiting' },
  inStep: { word: 'orlumoServer.online', dot: 'good' },
  unreachable: { word: 'orlumoServer.cantConnect', dot: 'warning' },
  unpaired: { word: 'orlumoServer.disconnectedFrom', dot: 'warning' },
  notTheServer: { word: 'orlumoServer.somethingElse', dot: 'warning' },
};

// A reach the page does not know reads as still connecting.
export function reachOf(reach) {
  return typeof reach === 'string' && Object.hasOwn(REACH, reach) ? REACH[reach] : REACH.unknown;
}

export function ReachDot({ reach, label }) {
  const { t } = useWords();
  const { word, dot } = reachOf(reach);
  return <span class={`qx-dot qx-dot-${dot}`} role="img" aria-label={label ?? t(word)} title={label ?? t(word)} />;
}

// The server reach line: a dot and its word, as a status line.
export function ReachLine({ reach }) {
  const { t } = useWords();
  const { word, dot } = reachOf(reach);
  return (
    <span class="qx-reach" role="status">
      <span class={`qx-dot qx-dot-${dot}`} aria-hidden="true" />
      <span class="qx-reach-word">{t(word)}</span>
    </span>
  );
}
