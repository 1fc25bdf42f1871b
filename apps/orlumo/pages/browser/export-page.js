// Browser-test support for the exports: the built library page with its policy and the shell's
// init scripts, the export writers imported into it through the build's manifest, and bytes
// carried out of the page.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORIGIN, addShellScripts, distDir, errorsOf, initScripts, openContext } from './harness.js';

// The address of the export writers' module in the built pages.
export function exportEntryUrl(root = distDir(), origin = ORIGIN) {
  const manifest = JSON.parse(readFileSync(join(root, 'manifest.json'), 'utf8'));
  const entry = manifest['src/library/export/entry.js'];
  if (!entry?.isEntry) throw new Error('the build manifest lists no export entry');
  return `${origin}/${entry.file}`;
}

// Opens the library page; `warnings` collects the console's warnings, `errors` its errors.
export async function openLibraryPage(browser, { language = 'en', origin = ORIGIN } = {}) {
  const { context, outside } = await openContext(browser, { origin });
  await addShellScripts(context, initScripts(language));
  const page = await context.newPage();
  const errors = errorsOf(page);
  const warnings = [];
  page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
  await page.goto(`${origin}/library.html`, { waitUntil: 'load' });
  // As text: the test runner would rewrite an import() in a function.
  await page.evaluate(`import(${JSON.stringify(exportEntryUrl(distDir(), origin))}).then((m) => { globalThis.__ORLUMO_EXPORT__ = m; })`);
  return { context, page, errors, warnings, outside };
}

// Hands bytes to the page as globalThis[name] (a Uint8Array).
export async function putBytes(page, name, bytes) {
  await page.evaluate(
    ([n, text]) => {
      const raw = atob(text);
      const out = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; i += 1) out[i] = raw.charCodeAt(i);
      globalThis[n] = out;
    },
    [name, Buffer.from(bytes).toString('base64')],
  );
}

// Page code that turns a Blob or bytes into base64, defined once per page as
// globalThis.__toBase64__.
export async function defineToBase64(page) {
  await page.evaluate(() => {
    globalThis.__toBase64__ = async (data) => {
      const blob = data instanceof Blob ? data : new Blob([data]);
      const url = await new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(blob);
      });
      return url.slice(url.indexOf(',') + 1);
    };
  });
}

export const fromBase64 = (text) => new Uint8Array(Buffer.from(text, 'base64'));

// The library page with the writers loaded, the small guide's archive as globalThis.__SMALL__
// and __toBase64__ defined: what every export test of the small guide starts from.
export async function openWithSmallGuide(browser, smallBytes, { origin } = {}) {
  const opened = await openLibraryPage(browser, { origin });
  await putBytes(opened.page, '__SMALL__', smallBytes);
  await defineToBase64(opened.page);
  return opened;
}
