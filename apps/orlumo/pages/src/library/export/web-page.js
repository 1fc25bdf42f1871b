// The web page: one self-contained HTML file with every recorded frame inlined and the marks
// drawn over it as SVG, so they stay sharp. No script: every text is escaped, links are the
// model's safe ones.
import { ACCENT, RECT_FADE, annotationGeometry, arrowHead, fetchPicture, markScale, markSizes, markerGeometry, MARKER } from './step-image.js';

export function escapeHtml(value) {
  const text = value === null || value === undefined ? '' : String(value);
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

const STYLE = [
  ':root { color-scheme: light dark; }',
  '* { box-sizing: border-box; }',
  'body { margin: 0; padding: 2.5rem 1.25rem; font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif; line-height: 1.55; color: #1a1a1a; background: #ffffff; }',
  'main { max-width: 720px; margin: 0 auto; }',
  'h1 { font-size: 1.75rem; margin: 0 0 0.5rem; }',
  '.description { color: #555555; margin: 0 0 2.5rem; }',
  '.apps { display: flex; flex-wrap: wrap; gap: 0.375rem; margin: 0 0 2.5rem; }',
  '.description + .apps { margin-top: -1.5rem; }',
  '.app { display: inline-flex; align-items: center; gap: 0.375rem; padding: 0.2rem 0.625rem 0.2rem 0.4rem; border-radius: 999px; background: #f1f3f4; font-size: 0.8125rem; }',
  '.app-icon { width: 0.9rem; height: 0.9rem; border-radius: 3px; }',
  '.app-run { display: flex; align-items: center; gap: 0.5rem; margin: 0 0 0.75rem; font-size: 0.875rem; font-weight: 600; }',
  '.visually-hidden { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }',
  '.step { margin: 0 0 2.5rem; }',
  '.step-title { display: flex; align-items: center; gap: 0.625rem; font-size: 1.125rem; font-weight: 600; margin: 0 0 0.5rem; }',
  '.step-badge { flex: none; display: inline-flex; align-items: center; justify-content: center; min-width: 1.75rem; height: 1.75rem; padding: 0 0.4rem; border-radius: 999px; background: #2563eb; color: #ffffff; font-size: 0.875rem; font-weight: 600; }',
  '.step-description { margin: 0 0 1rem; color: #333333; }',
  '.step img { display: block; max-width: 100%; height: auto; border-radius: 8px; border: 1px solid #e5e5e5; }',
  '.shot { position: relative; display: block; margin: 0; width: fit-content; max-width: 100%; }',
  '.shot .annotations { position: absolute; top: 0; left: 0; width: 100%; height: 100%; pointer-events: none; overflow: visible; }',
  '.step-link { margin: 0 0 0.75rem; }',
  '.step-link a { color: #0f766e; }',
  '@media (prefers-color-scheme: dark) {',
  '  body { background: #111111; color: #f2f2f2; }',
  '  .description { color: #aaaaaa; }',
  '  .app { background: #222222; }',
  '  .step-description { color: #cccccc; }',
  '  .step img { border-color: #333333; }',
  '}',
  '@media print {',
  '  body { padding: 0; background: #ffffff; color: #000000; }',
  '  .step { break-inside: avoid; page-break-inside: avoid; }',
  // Paper is white whatever the reader's scheme: the dark scheme's light greys would not show.
  '  .description { color: #555555; }',
  '  .app { background: #f1f3f4; }',
  '  .step-description { color: #333333; }',
  '  .step img { border-color: #e5e5e5; }',
  '}',
].join('\n');

// Attributes written in order, every value escaped.
const attrs = (pairs) => Object.entries(pairs).map(([k, v]) => ` ${k}="${escapeHtml(v)}"`).join('');
const tag = (name, pairs) => `<${name}${attrs(pairs)}/>`;

// A fraction as a percentage, without the binary rounding noise of × 100 (0.55 → 55, not 55.00000000000001).
const percent = (fraction) => `${Number((fraction * 100).toFixed(10))}%`;

const indicatorSvg = ({ cx, cy, r }) => tag('circle', { cx, cy, r, fill: '#ffffff', stroke: ACCENT, 'stroke-width': Math.max(1.5, r * 0.35) });

// The marks of a step as an SVG layer over its picture; '' when there are none.
export function annotationSvg(step) {
  const W = step.screenshotW;
  const H = step.screenshotH;
  if (!(W > 0) || !(H > 0)) return '';
  const annotations = Array.isArray(step.annotations) ? step.annotations : [];
  if (!annotations.length && !step.clickPct && !step.targetRectPct) return '';
  const s = markScale(W, H);
  const w = W / s;
  const h = H / s;
  const sizes = markSizes(w, h);
  const fade = `ann-fade-${step.index}`;
  const drawn = [];

  const marker = markerGeometry(step, w, h, sizes);
  if (marker?.rect) {
    const r = marker.rect;
    drawn.push(tag('rect', { x: r.x, y: r.y, width: r.width, height: r.height, rx: r.radius, fill: ACCENT, 'fill-opacity': MARKER.rectFillOpacity, stroke: ACCENT, 'stroke-width': r.lineWidth }));
  }
  if (marker?.dot) {
    const d = marker.dot;
    drawn.push(tag('circle', { cx: d.cx, cy: d.cy, r: d.haloR, fill: ACCENT, 'fill-opacity': MARKER.haloFillOpacity }));
    drawn.push(tag('circle', { cx: d.cx, cy: d.cy, r: d.r, fill: ACCENT, 'fill-opacity': MARKER.dotFillOpacity, stroke: ACCENT, 'stroke-width': d.lineWidth }));
  }
  for (const a of annotations) {
    const g = annotationGeometry(a, w, h, sizes);
    if (!g) continue;
    const parts = [];
    const label = typeof a.label === 'string' ? a.label.trim() : '';
    if (label) parts.push(`<title>${escapeHtml(label)}</title>`);
    if (g.type === 'callout') {
      parts.push(tag('circle', { cx: g.cx, cy: g.cy, r: g.r, fill: ACCENT }));
      parts.push(
        `<text${attrs({ x: g.cx, y: g.cy, 'text-anchor': 'middle', 'dominant-baseline': 'central', fill: '#ffffff', 'font-weight': 700, 'font-size': g.fontSize, 'font-family': 'sans-serif' })}>${escapeHtml(g.text)}</text>`,
      );
    } else if (g.type === 'rectangle') {
      parts.push(tag('rect', { x: g.x, y: g.y, width: g.width, height: g.height, rx: g.radius, fill: `url(#${fade})`, stroke: ACCENT, 'stroke-width': g.lineWidth }));
    } else {
      parts.push(tag('line', { x1: g.x1, y1: g.y1, x2: g.x2, y2: g.y2, stroke: ACCENT, 'stroke-width': g.lineWidth, 'stroke-linecap': 'round' }));
      const head = arrowHead(g.x1, g.y1, g.x2, g.y2, g.lineWidth);
      const points = [head.left, head.right, head.tip].map((p) => `${p.x},${p.y}`).join(' ');
      parts.push(tag('polygon', { points, fill: ACCENT }));
    }
    if (g.indicator) parts.push(indicatorSvg(g.indicator));
    drawn.push(`<g>${parts.join('')}</g>`);
  }
  if (!drawn.length) return '';
  const stops = RECT_FADE.stops.map((stop) => tag('stop', { offset: percent(stop.offset), 'stop-color': ACCENT, 'stop-opacity': stop.opacity })).join('');
  const gradient = `<radialGradient${attrs({ id: fade, cx: '50%', cy: '50%', r: percent(RECT_FADE.radiusRatio) })}>${stops}</radialGradient>`;
  return `<svg${attrs({ class: 'annotations', viewBox: `0 0 ${w} ${h}`, preserveAspectRatio: 'xMidYMid meet', 'aria-hidden': 'true' })}><defs>${gradient}</defs>${drawn.join('')}</svg>`;
}

function dataUrlOf(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

// A copy of the model whose pictures are data URLs of the same bytes.
export async function inlineScreenshots(model) {
  const steps = [];
  for (const step of model.steps) {
    if (!step.screenshotUrl) {
      steps.push(step);
      continue;
    }
    let url;
    try {
      url = await dataUrlOf(await fetchPicture(step.screenshotUrl));
    } catch {
      throw new Error('A screenshot could not be read');
    }
    steps.push({ ...step, screenshotUrl: url });
  }
  return { ...model, steps };
}

const iconImg = (icon) => (typeof icon === 'string' && icon.startsWith('data:image/') ? `<img${attrs({ class: 'app-icon', src: icon, alt: '' })}>` : '');

function stepBlock(step) {
  const shown = step.title.trim() || `Step ${step.index}`;
  const lines = [];
  if (step.appLine) lines.push(`<p class="app-run">${iconImg(step.appLine.icon)}${escapeHtml(step.appLine.text)}</p>`);
  lines.push('<section class="step">');
  lines.push(`<h2 class="step-title"><span class="step-badge">${step.index}</span>${escapeHtml(shown)}</h2>`);
  lines.push(step.description.trim() ? `<p class="step-description">${escapeHtml(step.description)}</p>` : '');
  lines.push(step.links.map((link) => `<p class="step-link"><a${attrs({ href: link.url, rel: 'noopener noreferrer' })}>${escapeHtml(link.label)}</a></p>`).join('\n'));
  lines.push(step.screenshotUrl ? `<figure class="shot"><img${attrs({ src: step.screenshotUrl, alt: shown, loading: 'lazy' })}>${annotationSvg(step)}</figure>` : '');
  lines.push('</section>');
  return lines.join('\n');
}

// The page's HTML for a model whose pictures are data URLs (see inlineScreenshots).
export function webPageOf(model) {
  const title = escapeHtml(model.title);
  const description = typeof model.description === 'string' && model.description.trim() ? `<p class="description">${escapeHtml(model.description)}</p>` : '';
  const apps = model.appsLine
    ? `<p class="apps">${model.appsLine.apps.map((app) => `<span class="app">${iconImg(app.icon)}${escapeHtml(app.name)}</span>`).join('')}<span class="visually-hidden">${escapeHtml(model.appsLine.text)}</span></p>`
    : '';
  return [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${title}</title>`,
    '<style>',
    STYLE,
    '</style>',
    '</head>',
    '<body>',
    '<main>',
    `<h1>${title}</h1>`,
    description,
    apps,
    model.steps.map(stepBlock).join('\n'),
    '',
    '</main>',
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
