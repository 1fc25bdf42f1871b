// The two-press arming rule: a first press arms; a second press sooner than 350 ms after it is
// ignored (a double click is not a decision); one between 350 ms and 3 s goes on; the arming
// lapses by itself after 3 s, and a click elsewhere in the document disarms it.
export const TOO_SOON_MS = 350;
export const LAPSES_MS = 3000;

export function twoPress({
  now = () => Date.now(),
  setTimer = (f, ms) => setTimeout(f, ms),
  clearTimer = (t) => clearTimeout(t),
  doc = typeof document === 'undefined' ? null : document,
  within = null,
  onChange = () => {},
} = {}) {
  let armedAt = null;
  let timer = null;
  const elsewhere = (event) => {
    if (within && within.contains(event.target)) return;
    disarm();
  };
  function disarm() {
    if (armedAt === null) return;
    armedAt = null;
    if (timer !== null) clearTimer(timer);
    timer = null;
    doc?.removeEventListener('click', elsewhere, true);
    onChange(false);
  }
  // 'armed', 'ignored' or 'go'.
  function press() {
    if (armedAt === null) {
      armedAt = now();
      timer = setTimer(disarm, LAPSES_MS);
      doc?.addEventListener('click', elsewhere, true);
      onChange(true);
      return 'armed';
    }
    const since = now() - armedAt;
    if (since < TOO_SOON_MS) return 'ignored';
    disarm();
    if (since > LAPSES_MS) return press();
    return 'go';
  }
  return { press, disarm, armed: () => armedAt !== null };
}
