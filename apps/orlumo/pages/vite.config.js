import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';
import { fileURLToPath } from 'node:url';
import { readdirSync } from 'node:fs';

const here = fileURLToPath(new URL('.', import.meta.url));

// Every HTML file beside this config is one page of the multi-page build.
const input = Object.fromEntries(
  readdirSync(here)
    .filter((f) => f.endsWith('.html'))
    .map((f) => [f.replace(/\.html$/, ''), `${here}${f}`]),
);

export default defineConfig({
  root: here,
  base: './',
  plugins: [preact()],
  build: {
    outDir: process.env.ORLUMO_PAGES_OUT || `${here}dist`,
    emptyOutDir: true,
    rollupOptions: { input },
  },
});
