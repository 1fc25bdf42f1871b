// @vitest-environment node
// The page build runs in Node, not in a page.
import { describe, expect, it } from 'vitest';
import { pagePolicy } from './vite.config.js';

const write = (html) => pagePolicy().transformIndexHtml.handler(html, { filename: 'page.html' });

describe('the page policy', () => {
  it('goes right after the charset, at its indentation', () => {
    const html = '<html>\n  <head>\n    <meta charset="utf-8" />\n    <title>T</title>\n  </head>\n</html>\n';
    expect(write(html)).toBe(
      '<html>\n  <head>\n    <meta charset="utf-8" />\n' +
        `    <meta http-equiv="Content-Security-Policy" content="default-src 'self'; ` +
        `img-src 'self' blob: data: qxframe: qxthumb: qxrun: qxlib:; ` +
        `connect-src 'self' blob: qxframe: qxthumb: qxrun: qxlib:; object-src 'none'" />\n` +
        '    <title>T</title>\n  </head>\n</html>\n',
    );
  });

  it('fails the build of a page without a charset', () => {
    expect(() => write('<html><head><title>T</title></head></html>')).toThrow(/page\.html has no <meta charset/);
  });
});
