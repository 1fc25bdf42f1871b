// The shell plugins' init scripts, as the build prints them, in built pages.
import { afterAll, describe, expect, it } from 'vitest';
import {
  ORIGIN,
  addShellScripts,
  closeSharedBrowser,
  errorsOf,
  initScripts,
  openContext,
  sharedBrowser,
} from './harness.js';

// A window's page and a panel's.
const PAGES = ['settings', 'home'];

afterAll(closeSharedBrowser);

async function open(name, language, options = {}) {
  const scripts = initScripts(language);
  const { context, outside } = await openContext(await sharedBrowser(), options);
  await addShellScripts(context, scripts);
  const page = await context.newPage();
  const errors = errorsOf(page);
  await page.goto(`${ORIGIN}/${name}.html`, { waitUntil: 'load' });
  return { context, page, errors, outside };
}

describe('the init scripts the build prints', () => {
  it('are the context-menu plugin\'s, then the language plugin\'s', () => {
    const scripts = initScripts('de');
    expect(scripts.map((s) => s.plugin)).toEqual(['context-menu', 'language']);
    expect(scripts[1].script).toContain("__TRAVOLINE_LANGUAGE__ = 'de'");
  });
});

describe.each(PAGES)('%s with the shell\'s init scripts', (name) => {
  it('has the language and its root\'s lang before its first script runs', async () => {
    const { context, page, errors, outside } = await open(name, 'de', { probeFirstScript: true });
    expect(await page.evaluate(() => globalThis.__FIRST_SCRIPT_SAW__)).toEqual({ language: 'de', lang: 'de' });
    expect(await page.getAttribute('html', 'lang')).toBe('de');
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });

  // Right-clicked element, and whether the webview's own menu is kept (default not prevented).
  const targets = [
    { meaning: 'a textarea keeps the menu', html: '<textarea></textarea>', keeps: true },
    { meaning: 'a password input keeps the menu', html: '<input type="password">', keeps: true },
    { meaning: 'an input without a type keeps the menu', html: '<input>', keeps: true },
    { meaning: 'a contenteditable element keeps the menu', html: '<div contenteditable>text</div>', keeps: true },
    {
      meaning: 'text inside a contenteditable element keeps the menu',
      html: '<div contenteditable="true"><b>text</b></div>',
      pick: 'b',
      keeps: true,
    },
    { meaning: 'a checkbox is prevented', html: '<input type="checkbox">', keeps: false },
    { meaning: 'a button is prevented', html: '<button>press</button>', keeps: false },
    { meaning: 'contenteditable="false" is prevented', html: '<div contenteditable="false">text</div>', keeps: false },
    { meaning: 'a plain div is prevented', html: '<div>text</div>', keeps: false },
  ];

  it('keeps the webview\'s own menu only over fields that take text', async () => {
    const { context, page, errors } = await open(name, 'en');
    await page.evaluate((targets) => {
      window.__MENUS__ = [];
      // Heard last, after the plugin's listener in the document's capture phase.
      window.addEventListener('contextmenu', (e) =>
        window.__MENUS__.push({ at: e.target.closest('[data-target]')?.dataset.target, kept: !e.defaultPrevented }),
      );
      // Over the page: a panel's page fills its fixed body and never scrolls.
      const box = document.createElement('div');
      box.style.cssText = 'position: fixed; inset: 0; z-index: 100; overflow: auto; background: white';
      document.body.append(box);
      targets.forEach((t, i) => {
        const holder = document.createElement('div');
        holder.dataset.target = String(i);
        holder.innerHTML = t.html;
        box.append(holder);
      });
    }, targets);
    for (const [i, t] of targets.entries()) {
      await page.click(`[data-target="${i}"] ${t.pick ?? '> *'}`, { button: 'right', timeout: 5000 });
      const heard = await page.evaluate(() => window.__MENUS__.splice(0));
      expect(heard, t.meaning).toEqual([{ at: String(i), kept: t.keeps }]);
    }
    expect(errors).toEqual([]);
    await context.close();
  });
});
