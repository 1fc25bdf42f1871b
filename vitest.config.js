import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

// "unit": logic and components in jsdom. "browser": Node tests that drive Debian's Chromium
// through playwright-core against the built pages.
export default defineConfig({
  plugins: [preact()],
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'jsdom',
          // A loaded machine (CI on two cores, the sanitizer build beside) slows the export and
          // picture tests past the default 5 s without anything being wrong.
          testTimeout: 20000,
          setupFiles: ['vitest.unit-setup.js'],
          include: [
            'packages/*/src/**/*.test.{js,jsx}',
            'libs/shell/src/**/*.test.js',
            'apps/orlumo/pages/src/**/*.test.{js,jsx}',
            'apps/orlumo/pages/*.test.js',
          ],
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          environment: 'node',
          include: ['apps/orlumo/pages/browser/**/*.test.js'],
          // The fixture page and the shell mock, built once for every test file.
          globalSetup: ['apps/orlumo/pages/browser/global-setup.js'],
          testTimeout: 30000,
          hookTimeout: 60000,
          fileParallelism: false,
        },
      },
    ],
  },
});
