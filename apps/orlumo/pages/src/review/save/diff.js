// The word difference between a text and its suggested replacement: pieces of kept, removed
// and added words, each piece's words joined by one space.

// Past this many word pairs the longest common subsequence is not looked for.
export const MOST_PAIRS = 250_000;

const wordsOf = (text) => String(text ?? '').split(/\s+/u).filter((w) => w !== '');

function pieces(kinds) {
  const out = [];
  for (const [kind, word] of kinds) {
    const last = out[out.length - 1];
    if (last && last.kind === kind) last.text += ` ${word}`;
    else out.push({ kind, text: word });
  }
  return out;
}

// [{ kind: 'same' | 'removed' | 'added', text }]
export function wordDiff(before, after) {
  const a = wordsOf(before);
  const b = wordsOf(after);
  const n = a.length;
  const m = b.length;
  if (n * m > MOST_PAIRS) return pieces([...a.map((w) => ['removed', w]), ...b.map((w) => ['added', w])]);
  // tail[i][j]: the longest common subsequence of a[i..] and b[j..].
  const width = m + 1;
  const tail = new Uint32Array((n + 1) * width);
  for (let i = n - 1; i >= 0; i--)
    for (let j = m - 1; j >= 0; j--)
      tail[i * width + j] = a[i] === b[j] ? tail[(i + 1) * width + j + 1] + 1 : Math.max(tail[(i + 1) * width + j], tail[i * width + j + 1]);
  const kinds = [];
  let i = 0;
  let j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] === b[j]) {
      kinds.push(['same', a[i]]);
      i += 1;
      j += 1;
    } else if (i < n && (j >= m || tail[(i + 1) * width + j] >= tail[i * width + j + 1])) {
      kinds.push(['removed', a[i]]);
      i += 1;
    } else {
      kinds.push(['added', b[j]]);
      j += 1;
    }
  }
  return pieces(kinds);
}
