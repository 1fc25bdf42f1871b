// The guide an export renders: read from the pqz archive the native side hands the page, and
// turned into one plain model that every writer reads.
import { unzipSync } from 'fflate';
import contract from '../../../../../../contracts/pqz.json';
import { appListText, appsOfGuide } from '../../shared/step-apps.js';
import { words as pageWords } from '../../shared/words.js';

const utf8 = new TextDecoder('utf-8');

function shapedId(shape, name) {
  if (!name.startsWith(shape.prefix)) return null;
  const rest = name.slice(shape.prefix.length);
  if (!rest.endsWith(shape.suffix)) return null;
  const id = rest.slice(0, rest.length - shape.suffix.length);
  const digits = contract.ids[shape.id].lowercaseHexDigits;
  return id.length === digits && /^[0-9a-f]*$/.test(id) ? id : null;
}

// The kind of entry a name is ("mimetype", "envelope", "guide", "media", "cover"), or null for a
// name the format does not admit; shapes and id lengths come from the archive contract.
export function entryKind(name) {
  if (typeof name !== 'string' || !/^[\x20-\x7e]+$/.test(name)) return null;
  if (name.includes('\\') || name.startsWith('/') || /^[A-Za-z]:/.test(name)) return null;
  if (name.split('/').includes('..')) return null;
  for (const [kind, entry] of Object.entries(contract.entries)) {
    if ('name' in entry ? entry.name === name : shapedId(entry, name) !== null) return kind;
  }
  return null;
}

// Archive bytes -> { doc, frames }: the first guide the envelope lists and every media entry.
export function readExportSource(bytes) {
  const files = unzipSync(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  const envelope = files[contract.entries.envelope.name];
  if (!envelope) throw new Error('The export has no pqz.json');
  const { guides } = JSON.parse(utf8.decode(envelope));
  const shape = contract.entries.guide;
  const id = Array.isArray(guides) ? guides[0] : undefined;
  const entry = typeof id === 'string' ? files[`${shape.prefix}${id}${shape.suffix}`] : undefined;
  if (!entry) throw new Error('The export holds no guide');
  const doc = JSON.parse(utf8.decode(entry));
  const frames = new Map();
  for (const [name, data] of Object.entries(files)) if (entryKind(name) === 'media') frames.set(name, data);
  return { doc, frames };
}

const stepsOf = (source) => (Array.isArray(source.doc?.guide?.steps) ? source.doc.guide.steps : []);

function frameUrl(frames, media) {
  const bytes = media && frames.get(media.file);
  return bytes ? URL.createObjectURL(new Blob([bytes], { type: media.mimeType })) : null;
}

// What the export dialog shows while it is open; its `url` is the dialog's to revoke.
export function sourceView(source) {
  const steps = stepsOf(source);
  const place = steps.findIndex((s) => s?.media);
  const first = place < 0 ? null : steps[place];
  const url = first ? frameUrl(source.frames, first.media) : null;
  const { width, height } = first?.media ?? {};
  return {
    source,
    preview: url ? { number: place + 1, title: first.title ?? '', url } : null,
    shots: steps.filter((s) => s?.media).length,
    aspect: first && height > 0 ? width / height : 16 / 10,
  };
}

// The words of a rich-text document, single-spaced.
export function plainTextOf(doc) {
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) return '';
  const pieces = [];
  const walk = (node) => {
    if (!node || typeof node !== 'object') return;
    if (node.type === 'text' && typeof node.text === 'string' && node.text !== '') pieces.push(node.text);
    if (Array.isArray(node.content)) node.content.forEach(walk);
  };
  walk(doc);
  return pieces.join(' ').replace(/\s+/g, ' ').trim();
}

const LINK_PROTOCOLS = new Set(['http:', 'https:', 'mailto:']);

// Only links that open the web or mail leave in a document.
export function safeLinkUrl(url) {
  if (typeof url !== 'string' || url === '') return null;
  try {
    return LINK_PROTOCOLS.has(new URL(url).protocol) ? url : null;
  } catch {
    return null;
  }
}

function linksOf(links) {
  if (!Array.isArray(links)) return [];
  const kept = [];
  for (const link of links) {
    const url = safeLinkUrl(link?.url);
    if (!url) continue;
    const label = typeof link.label === 'string' ? link.label.trim() : '';
    kept.push({ label: label || url, url });
  }
  return kept;
}

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);

function pctRect(r) {
  return r && isNumber(r.x) && isNumber(r.y) && isNumber(r.width) && isNumber(r.height)
    ? { x: r.x, y: r.y, width: r.width, height: r.height }
    : null;
}

const centre = (r) => ({ xPct: r.x + r.width / 2, yPct: r.y + r.height / 2 });

function appearanceOf(meta) {
  return {
    pointerStyle: meta.pointerStyle === 'cursor' ? 'cursor' : 'dot',
    pointerSize: meta.pointerSize === 'sm' || meta.pointerSize === 'lg' ? meta.pointerSize : 'md',
    pointerContrast: meta.pointerContrast === 'dark' || meta.pointerContrast === 'theme' ? meta.pointerContrast : 'light',
    pointerColor: typeof meta.pointerColor === 'string' ? meta.pointerColor : null,
    autoAdvanceMs: isNumber(meta.autoAdvanceMs) ? meta.autoAdvanceMs : null,
    zoomEnabled: meta.zoomEnabled !== false,
  };
}

const asObject = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});

// { source, choices, zoom, stepMs } -> { model, release }; `release` revokes every address the
// model made, and the caller calls it once the writer is done, whatever the outcome.
export function orlumoExportGuide({ source, choices = {}, zoom = false, stepMs = null, words = pageWords }) {
  const guide = source.doc?.guide ?? {};
  const guideMeta = { ...asObject(guide.metadata), zoomEnabled: zoom };
  if (stepMs !== null && stepMs !== undefined) guideMeta.autoAdvanceMs = stepMs;

  const urls = [];
  const inputs = stepsOf(source).map((step) => {
    const media = step?.media;
    const url = frameUrl(source.frames, media);
    if (url) urls.push(url);
    const metadata = { ...asObject(step?.metadata) };
    if (zoom) metadata.zoom = true;
    return {
      id: String(step?.position),
      title: step?.title,
      bodyRichtext: step?.bodyRichtext ?? null,
      links: step?.links,
      metadata,
      screenshot: url
        ? { url, width: media.width, height: media.height, annotations: Array.isArray(media.annotations) ? media.annotations : [] }
        : null,
    };
  });

  const { apps, entered } = appsOfGuide(inputs);
  const marks = choices.marks !== false;
  const steps = inputs.map((input, i) => {
    const m = input.metadata;
    const click = isNumber(m.clickX) && isNumber(m.clickY) ? { xPct: m.clickX, yPct: m.clickY } : null;
    const targetRect = pctRect(m.targetRect);
    const zoomRegion = pctRect(m.zoomRegion);
    const focal = click ?? (targetRect && centre(targetRect)) ?? (zoomRegion && centre(zoomRegion)) ?? null;
    const app = entered.get(input.id);
    return {
      index: i + 1,
      title: typeof input.title === 'string' ? input.title : '',
      description: plainTextOf(input.bodyRichtext),
      bodyRichtext: input.bodyRichtext,
      screenshotUrl: input.screenshot?.url ?? null,
      screenshotW: input.screenshot ? input.screenshot.width ?? null : null,
      screenshotH: input.screenshot ? input.screenshot.height ?? null : null,
      annotations: marks ? input.screenshot?.annotations ?? [] : [],
      clickPct: marks ? click : null,
      targetRectPct: marks ? targetRect : null,
      zoomRegionPct: zoomRegion,
      focal,
      zoom: guideMeta.zoomEnabled !== false && m.zoom === true && focal !== null,
      isTransition: m.action === 'navigate' || m.action === 'scroll',
      appLine: app ? { text: words.t('orlumoExport.inApp', { name: app.name }), icon: app.icon } : null,
      links: linksOf(input.links),
    };
  });

  const model = {
    title: guide.title,
    description: typeof guide.description === 'string' ? guide.description : '',
    appsLine: apps.length
      ? {
          text: words.t('orlumoExport.recordedIn', {
            apps: appListText(apps, words.language, (n) => words.tn('orlumoExport.more', n)),
          }),
          apps: apps.map(({ name, icon }) => ({ name, icon })),
        }
      : null,
    steps,
    appearance: appearanceOf(guideMeta),
  };
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    for (const url of urls) URL.revokeObjectURL(url);
  };
  return { model, release };
}
