// Opens the built review page in Chromium over the shell mock, with a stopped recording of
// `count` steps whose frames are made in the page (one WebP of `width` × `height`), or served
// by `frameUrl(i)` when given. `more` is [fn, arg]: a script run after these handlers, which
// reaches the steps and the snapshot through globalThis.__REVIEW__.
import { addShellScripts, initScripts, openContext, ORIGIN } from './harness.js';

export async function openReview(browser, mockScript, { count = 5, width = 1440, height = 900, viewport, frameUrl, routes, more, colorScheme } = {}) {
  const { context, outside } = await openContext(browser);
  if (routes) await routes(context);
  await context.addInitScript({ content: mockScript });
  await context.addInitScript(
    ({ count, width, height, frameUrl }) => {
      const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
      let frame = null;
      const made = () => {
        if (frame) return frame;
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        const g = canvas.getContext('2d');
        g.fillStyle = '#dfe6ee';
        g.fillRect(0, 0, width, height);
        g.fillStyle = '#3a5f7a';
        g.fillRect(width * 0.1, height * 0.1, width * 0.5, height * 0.08);
        frame = canvas.toDataURL('image/webp');
        return frame;
      };
      const url = (i) => (frameUrl ? frameUrl.replace('{i}', String(i)) : made());
      let steps = Array.from({ length: count }, (_, i) => ({
        index: i,
        seq: i,
        element: { name: `Button ${i + 1}`, role: 'AXButton' },
        frame: { url: url(i), pixelWidth: width, pixelHeight: height, scale: 2, boxes: [] },
        accessibilityGranted: true,
        title: `Click Button ${i + 1}`,
        description: i === 0 ? 'Saves the order so it can be sent later.' : null,
        nameOverride: null,
        descriptionOverride: null,
        notes: i === 0 ? [{ kind: 'tip', text: 'The button is at the bottom of the form.' }] : [],
        after: i === 1 ? [{ seq: 100, title: 'Check the total', description: null, link: null, notes: [] }] : [],
        annotations: [],
      }));
      const state = {
        state: { phase: 'stopped', stepCount: count },
        droppedClicks: 0,
        droppedBy: {},
        folder: '/data/sessions/a',
        bytes: 3_420_000,
        endedBecause: null,
        damaged: null,
        unsaved: false,
        editing: false,
        recapturing: null,
        adding: false,
        recaptured: null,
      };
      shell.handle('session_state', () => state);
      shell.handle('session_steps', () => steps);
      shell.handle('fit_review', () => null);
      shell.handle('move_step', ({ from, to }) => {
        const [moved] = steps.splice(from, 1);
        steps.splice(to, 0, moved);
        steps = steps.map((s, i) => ({ ...s, index: i }));
        return steps;
      });
      globalThis.__REVIEW__ = {
        get steps() {
          return steps;
        },
        set steps(list) {
          steps = list;
        },
        state,
        url,
      };
    },
    { count, width, height, frameUrl: frameUrl ?? null },
  );
  if (more) await context.addInitScript(...more);
  await addShellScripts(context, initScripts('en'));
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  if (colorScheme) await page.emulateMedia({ colorScheme });
  return { context, page, outside, goto: () => page.goto(`${ORIGIN}/index.html`, { waitUntil: 'load' }) };
}

export const calls = (page, name) =>
  page.evaluate((n) => globalThis.__TRAVOLINE_SHELL_MOCK__.calls.filter((c) => c.name === n).map((c) => c.body), name);
