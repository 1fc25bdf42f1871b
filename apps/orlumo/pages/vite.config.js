import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';
import { fileURLToPath } from 'node:url';
import { readFileSync, readdirSync } from 'node:fs';

const here = fileURLToPath(new URL('.', import.meta.url));
const schemesFile = fileURLToPath(new URL('../../../contracts/page-schemes.json', import.meta.url));

// The pages' content security policy, from the one file that also names the app's schemes.
export function contentSecurityPolicy() {
  const { resources, contentSecurityPolicy: policy } = JSON.parse(readFileSync(schemesFile, 'utf8'));
  return policy.replaceAll('{resources}', resources.map((r) => `${r.scheme}:`).join(' '));
}

// Writes the policy's meta right after each page's charset, at its indentation; a page
// without a charset meta fails the build rather than going out without a policy.
export function pagePolicy() {
  const charset = /^([ \t]*)<meta charset="utf-8" \/>\n/m;
  return {
    name: 'orlumo-page-policy',
    transformIndexHtml: {
      order: 'pre',
      handler(html, { filename }) {
        if (!charset.test(html)) throw new Error(`${filename} has no <meta charset="utf-8" /> to put the policy after`);
        const content = contentSecurityPolicy().replaceAll('&', '&amp;').replaceAll('"', '&quot;');
        const meta = `<meta http-equiv="Content-Security-Policy" content="${content}" />`;
        return html.replace(charset, (line, indent) => `${line}${indent}${meta}\n`);
      },
    },
  };
}

// Every HTML file beside this config is one page of the multi-page build.
const input = Object.fromEntries(
  readdirSync(here)
    .filter((f) => f.endsWith('.html'))
    .map((f) => [f.replace(/\.html$/, ''), `${here}${f}`]),
);
// The export writers: no page loads them at start; the library page imports them when it
// exports, found by their source name in the build's manifest.
export const EXPORT_ENTRY = 'src/library/export/entry.js';
input.export = `${here}${EXPORT_ENTRY}`;

// The feedback contract the native side reads: the one in contracts/, or the build's copy with
// its own support address.
export function feedbackContract() {
  const chosen = process.env.ORLUMO_FEEDBACK_CONTRACT;
  return {
    name: 'orlumo-feedback-contract',
    enforce: 'pre',
    resolveId(source) {
      if (chosen && source.endsWith('/contracts/feedback.json')) return chosen;
      return null;
    },
  };
}

// The theme rule's first-paint script, copied beside the pages that name it in their head.
export const THEME_FIRST_PAINT = 'theme-first-paint.js';
export function themeFirstPaint() {
  const file = fileURLToPath(new URL(`../../../packages/recorder-ui/src/${THEME_FIRST_PAINT}`, import.meta.url));
  return {
    name: 'orlumo-theme-first-paint',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: THEME_FIRST_PAINT, source: readFileSync(file, 'utf8') });
    },
  };
}

export default defineConfig({
  root: here,
  base: './',
  plugins: [preact(), pagePolicy(), feedbackContract(), themeFirstPaint()],
  build: {
    outDir: process.env.ORLUMO_PAGES_OUT || `${here}dist`,
    emptyOutDir: true,
    manifest: 'manifest.json',
    rollupOptions: { input, preserveEntrySignatures: 'exports-only' },
  },
});
