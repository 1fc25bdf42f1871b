// The review page over the shell mock with 200 steps of 1440 × 900 WebP frames, each with
// annotations, a covered box and a target outline, and the save panel below the rail, in
// Debian's Chromium, against a bare page showing the same pictures:
//   first paint: navigation to the rail and the chosen picture decoded and painted, against a
//     bare page listing the 200 thumbnails and the first frame;
//   step switch: ArrowDown to the next picture painted (median of 100), against the bare page
//     swapping one image on a key.
//   tools/page-bench <build-dir> [--runs N]
import { chromium } from 'playwright-core';
import { ORIGIN, launchOptions } from './harness.js';
import { buildFixture } from './fixture/build.js';
import { openReview } from './review-page.js';
import { rmSync } from 'node:fs';

const STEPS = 200;
const SWITCHES = 100;
const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 3;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// 200 different frames, drawn and encoded by the browser itself.
async function makeFrames(browser) {
  const page = await browser.newPage();
  const frames = await page.evaluate(async (count) => {
    const canvas = new OffscreenCanvas(1440, 900);
    const g = canvas.getContext('2d');
    const out = [];
    for (let i = 0; i < count; i++) {
      g.fillStyle = `hsl(${(i * 37) % 360} 30% 85%)`;
      g.fillRect(0, 0, 1440, 900);
      g.fillStyle = '#234';
      for (let r = 0; r < 30; r++) g.fillRect(40 + ((r * 53 + i * 7) % 900), 30 + r * 28, 300 + ((r * i) % 400), 14);
      g.font = '64px sans-serif';
      g.fillText(`Step ${i + 1}`, 80, 840);
      const blob = await canvas.convertToBlob({ type: 'image/webp', quality: 0.8 });
      out.push([...new Uint8Array(await blob.arrayBuffer())]);
    }
    return out;
  }, STEPS);
  await page.close();
  return frames.map((bytes) => Buffer.from(bytes));
}

const BARE = `<!doctype html><html><head><meta charset="utf-8"><style>
body{margin:0;display:grid;grid-template-columns:260px 1fr;height:100vh;font:13px sans-serif}
ul{list-style:none;margin:0;padding:8px;overflow:auto}li img{width:64px;height:40px;object-fit:cover}
main{padding:16px}main img{max-width:100%;max-height:52vh}</style></head><body>
<ul id="rail"></ul><main><img id="shot" width="1440" height="900"></main>
<script>
const rail = document.getElementById('rail');
for (let i = 0; i < ${STEPS}; i++) {
  const li = document.createElement('li');
  const img = new Image(); img.loading = 'lazy'; img.width = 1440; img.height = 900; img.src = '/frames/' + i + '.webp';
  li.append(img, ' Step ' + (i + 1)); rail.append(li);
}
let at = 0; const shot = document.getElementById('shot'); shot.src = '/frames/0.webp';
addEventListener('keydown', (e) => { if (e.key === 'ArrowDown') shot.src = '/frames/' + (++at) + '.webp'; });
</script></body></html>`;

// In the page: ms from navigation to the picture decoded and painted once the rail shows.
const firstPaint = (picture, rail) =>
  `(async () => {
    for (;;) {
      const img = document.querySelector(${JSON.stringify(picture)});
      if (document.querySelector(${JSON.stringify(rail)}) && img?.complete && img.naturalWidth > 0) { await img.decode(); break; }
      await new Promise((r) => setTimeout(r, 1));
    }
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return performance.now();
  })()`;

// In the page: ms from a keydown on `target` to the next picture painted.
const switchOnce = (picture, target) =>
  `(async () => {
    const before = document.querySelector(${JSON.stringify(picture)}).src;
    const at = document.querySelector(${JSON.stringify(target)}) ?? document.body;
    const t0 = performance.now();
    at.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    for (;;) {
      const img = document.querySelector(${JSON.stringify(picture)});
      if (img && img.src !== before && img.complete && img.naturalWidth > 0) { await img.decode(); break; }
      await new Promise((r) => setTimeout(r, 0));
    }
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return performance.now() - t0;
  })()`;

async function measure(browser, mockScript, frames, which) {
  const routes = async (context) => {
    await context.route(/\/frames\/\d+\.webp$/, (route) => {
      const i = Number(/(\d+)\.webp$/.exec(route.request().url())[1]);
      return route.fulfill({ status: 200, contentType: 'image/webp', body: frames[i] });
    });
    await context.route(/\/bare\.html$/, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: BARE }));
  };
  const opened = await openReview(browser, mockScript, {
    count: STEPS,
    viewport: { width: 900, height: 680 },
    frameUrl: `${ORIGIN}/frames/{i}.webp`,
    routes,
    more: [
      () => {
        const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
        const r = globalThis.__REVIEW__;
        r.steps = r.steps.map((s, i) => ({
          ...s,
          action: 'click',
          clickX: 30,
          clickY: 20,
          targetRect: { x: 10, y: 10, width: 50, height: 8 },
          frame: { ...s.frame, boxes: [{ x: 62, y: 40, width: 20, height: 10 }] },
          annotations: [
            { id: `c${i}`, type: 'callout', number: 1, x: 40, y: 60, label: 'Type here' },
            { id: `r${i}`, type: 'rectangle', x: 5, y: 70, width: 30, height: 15, label: '' },
            { id: `a${i}`, type: 'arrow', x1: 80, y1: 80, x2: 65, y2: 50, label: '' },
          ],
        }));
        shell.handle('save_state', () => ({ title: 'Orders', zoomEnabled: true, steps: r.steps.length, editing: false }));
        shell.handle('libraries_view', () => [{ library: 'local', on: true, away: false, collections: ['Billing'] }]);
      },
      null,
    ],
  });
  const { page, context } = opened;
  let paint;
  let picture;
  let target;
  if (which === 'review') {
    await opened.goto();
    paint = await page.evaluate(firstPaint('.review-picture img', '[data-row="step-0"]'));
    await page.locator('.picture-marks circle').first().waitFor();
    await page.locator('.save-button').waitFor();
    picture = '.review-picture img';
    target = '[aria-current=step]';
    await page.locator('[data-row="step-0"]').focus();
  } else {
    await page.goto(`${ORIGIN}/bare.html`, { waitUntil: 'commit' });
    paint = await page.evaluate(firstPaint('#shot', '#rail li'));
    picture = '#shot';
    target = 'body';
  }
  const switches = [];
  for (let i = 0; i < SWITCHES; i++) switches.push(await page.evaluate(switchOnce(picture, target)));
  await context.close();
  return { paint, step: median(switches) };
}

const built = await buildFixture();
try {
  const results = { review: [], bare: [] };
  for (let run = 0; run < RUNS; run++) {
    const browser = await chromium.launch(launchOptions());
    const frames = await makeFrames(browser);
    for (const which of ['bare', 'review']) results[which].push(await measure(browser, built.mockScript, frames, which));
    await browser.close();
  }
  const of = (which, key) => median(results[which].map((r) => r[key]));
  for (const [key, what] of [
    ['paint', 'first paint'],
    ['step', 'step switch (median of 100)'],
  ]) {
    const review = of('review', key);
    const bare = of('bare', key);
    console.log(`${what}: review ${review.toFixed(1)} ms, bare ${bare.toFixed(1)} ms, ratio ${(review / bare).toFixed(2)} (aim at most 2)`);
  }
} finally {
  rmSync(built.folder, { recursive: true, force: true });
}
