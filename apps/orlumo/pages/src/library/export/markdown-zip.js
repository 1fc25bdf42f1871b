// The Markdown archive: one .md file for the guide and a PNG a step under images/, referenced by
// relative path, stored uncompressed.
import { zipSync } from 'fflate';
import { stepPngOf } from './step-image.js';

const NAME_LIMIT = 120;

// Text as Markdown shows it literally: one line, and a backslash before every character that
// could start markup.
export function escapeMarkdown(text) {
  const flat = (typeof text === 'string' ? text : '').replace(/\s+/g, ' ').trim();
  return flat.replace(/[\\`*_[\]<!]/g, (c) => `\\${c}`);
}

// A link target that white space and parentheses cannot cut short.
export function encodeLinkTarget(url) {
  return String(url).replace(/[\s()]/g, (c) => `%${c.codePointAt(0).toString(16).toUpperCase().padStart(2, '0')}`);
}

// Characters no file name keeps: path and shell specials, controls and the bidirectional
// controls that would show the name in another order than it is.
const NOT_IN_NAMES = /[/\\:*?"<>|\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

export function markdownFileName(title) {
  const words = (typeof title === 'string' ? title : '').replace(NOT_IN_NAMES, ' ').split(/\s+/).filter((w) => w !== '');
  // Cut by code points, so a character outside the basic plane is never split in two.
  const name = Array.from(words.join(' ')).slice(0, NAME_LIMIT).join('');
  return `${name || 'Guide'}.md`;
}

export const markdownImagePath = (index) => `images/step-${String(index).padStart(2, '0')}.png`;

// The Markdown text of the model; `pictures` maps a step's index to its picture's path.
export function markdownOf(model, pictures) {
  const blocks = [`# ${escapeMarkdown(model.title)}`];
  const description = escapeMarkdown(model.description);
  if (description) blocks.push(description);
  if (model.appsLine) blocks.push(`_${escapeMarkdown(model.appsLine.text)}_`);
  for (const step of model.steps) {
    if (step.appLine) blocks.push(`**${escapeMarkdown(step.appLine.text)}**`);
    const parts = [`## ${step.index}. ${escapeMarkdown(step.title) || `Step ${step.index}`}`];
    const text = escapeMarkdown(step.description);
    if (text) parts.push(text);
    for (const link of step.links) parts.push(`[${escapeMarkdown(link.label)}](${encodeLinkTarget(link.url)})`);
    const path = pictures.get(step.index);
    if (path) parts.push(`![Step ${step.index}](${encodeLinkTarget(path)})`);
    blocks.push(parts.join('\n\n'));
  }
  return `${blocks.join('\n\n')}\n`;
}

// model, { zoom, onProgress } -> the zip's bytes.
export async function guideToMarkdownZip(model, options = {}) {
  const onProgress = typeof options.onProgress === 'function' ? options.onProgress : () => {};
  const zoom = options.zoom === true;
  const files = {};
  const pictures = new Map();
  const steps = model.steps.length;
  for (const [i, step] of model.steps.entries()) {
    const png = await stepPngOf(step, { zoom });
    if (png) {
      const path = markdownImagePath(step.index);
      files[path] = png.bytes;
      pictures.set(step.index, path);
    }
    onProgress((i + 1) / Math.max(1, steps));
  }
  files[markdownFileName(model.title)] = new TextEncoder().encode(markdownOf(model, pictures));
  return zipSync(files, { level: 0 });
}
