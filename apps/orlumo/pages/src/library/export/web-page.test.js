import { describe, expect, it } from 'vitest';
import { annotationSvg, escapeHtml, inlineScreenshots, webPageOf } from './web-page.js';

const step = (extra = {}) => ({
  index: 1,
  title: 'Open',
  description: '',
  links: [],
  appLine: null,
  screenshotUrl: null,
  screenshotW: null,
  screenshotH: null,
  annotations: [],
  clickPct: null,
  targetRectPct: null,
  ...extra,
});
const guide = (steps, extra = {}) => ({ title: 'Guide', description: '', appsLine: null, steps, ...extra });

describe('escapeHtml', () => {
  it('escapes the five characters, the ampersand first', () => {
    expect(escapeHtml(`<a href="x">Tom's & Jerry's</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; Jerry&#39;s&lt;/a&gt;');
    expect(escapeHtml('&lt;')).toBe('&amp;lt;');
    expect(escapeHtml(undefined)).toBe('');
  });
});

describe('webPageOf', () => {
  it('keeps the skeleton with no description and no apps', () => {
    const html = webPageOf(guide([step()]));
    const lines = html.split('\n');
    const styleEnd = lines.indexOf('</style>');
    expect(lines.slice(0, 7)).toEqual([
      '<!doctype html>',
      '<html lang="en">',
      '<head>',
      '<meta charset="utf-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1">',
      '<title>Guide</title>',
      '<style>',
    ]);
    expect(lines[7]).toBe(':root { color-scheme: light dark; }');
    expect(lines.slice(styleEnd)).toEqual([
      '</style>',
      '</head>',
      '<body>',
      '<main>',
      '<h1>Guide</h1>',
      '',
      '',
      '<section class="step">',
      '<h2 class="step-title"><span class="step-badge">1</span>Open</h2>',
      '',
      '',
      '',
      '</section>',
      '',
      '</main>',
      '</body>',
      '</html>',
      '',
    ]);
    expect(html).not.toMatch(/<script/i);
  });

  it('escapes a marked-up title in the h1, the title and the alt text, and every attribute', () => {
    const title = '<b>"Q&A"</b>';
    const html = webPageOf(
      guide(
        [
          step({
            title,
            description: 'Say <hi>',
            screenshotUrl: 'data:image/png;base64,AAAA"onerror="x',
            links: [{ label: '<i>Docs</i>', url: 'https://e.org/?a=1&b="2"' }],
          }),
        ],
        { title, description: 'About', appsLine: { text: 'Recorded in <Orders>.', apps: [{ name: '<Orders>', icon: 'data:image/png;base64,AA' }, { name: 'Web', icon: 'javascript:x' }] } },
      ),
    );
    const escaped = '&lt;b&gt;&quot;Q&amp;A&quot;&lt;/b&gt;';
    expect(html).toContain(`<title>${escaped}</title>`);
    expect(html).toContain(`<h1>${escaped}</h1>`);
    expect(html).toContain(`<span class="step-badge">1</span>${escaped}</h2>`);
    expect(html).toContain(`alt="${escaped}" loading="lazy"`);
    expect(html).toContain('src="data:image/png;base64,AAAA&quot;onerror=&quot;x"');
    expect(html).toContain('<p class="step-link"><a href="https://e.org/?a=1&amp;b=&quot;2&quot;" rel="noopener noreferrer">&lt;i&gt;Docs&lt;/i&gt;</a></p>');
    expect(html).toContain('<p class="step-description">Say &lt;hi&gt;</p>');
    expect(html).toContain(
      '<p class="apps"><span class="app"><img class="app-icon" src="data:image/png;base64,AA" alt="">&lt;Orders&gt;</span><span class="app">Web</span><span class="visually-hidden">Recorded in &lt;Orders&gt;.</span></p>',
    );
    expect(html).not.toContain('javascript:');
  });

  it('puts an app-run line before the step section', () => {
    const html = webPageOf(guide([step({ appLine: { text: 'In Orders', icon: null } })]));
    expect(html).toContain('<p class="app-run">In Orders</p>\n<section class="step">');
  });
});

const pictured = (extra) => step({ screenshotUrl: 'data:image/png;base64,AA', screenshotW: 1800, screenshotH: 1000, ...extra });

describe('annotationSvg', () => {
  it('draws nothing with marks off or no picture size', () => {
    expect(annotationSvg(pictured({}))).toBe('');
    expect(annotationSvg(pictured({ screenshotW: 0, clickPct: { xPct: 1, yPct: 1 } }))).toBe('');
    expect(annotationSvg(pictured({ annotations: [{ type: 'rectangle', variant: 'redact', x: 1, y: 1, width: 5, height: 5 }] }))).toBe('');
  });

  it('scales the view box by the mark scale and draws marker, dot and every kind', () => {
    const svg = annotationSvg(
      pictured({
        index: 3,
        clickPct: { xPct: 50, yPct: 50 },
        targetRectPct: { x: 10, y: 10, width: 20, height: 10 },
        annotations: [
          { type: 'callout', number: 1, x: 20, y: 20, label: ' ' },
          { type: 'callout', number: 2, x: 40, y: 20, label: ' <Here> ' },
          { type: 'rectangle', x: 50, y: 50, width: 20, height: 20, label: '' },
          { type: 'arrow', x1: 0, y1: 0, x2: 10, y2: 0, label: 'Go' },
        ],
      }),
    );
    expect(svg).toMatch(/^<svg class="annotations" viewBox="0 0 1620 900" preserveAspectRatio="xMidYMid meet" aria-hidden="true"><defs>/);
    expect(svg).toContain('<radialGradient id="ann-fade-3" cx="50%" cy="50%" r="55%"><stop offset="0%" stop-color="#0f766e" stop-opacity="0"/>');
    expect(svg).toContain('fill="url(#ann-fade-3)"');
    expect(svg.match(/<g>/g)).toHaveLength(4);
    expect(svg.match(/<title>/g)).toHaveLength(2);
    expect(svg).toContain('<title>&lt;Here&gt;</title>');
    // The blank-labelled callout: no title, no indicator.
    expect(svg).toMatch(/<g><circle [^>]*\/><text [^>]*>1<\/text><\/g>/);
    expect(svg).toContain('fill-opacity="0.28"');
    expect(svg).toMatch(/<polygon points="[-\d.]+,[-\d.]+ [-\d.]+,[-\d.]+ [-\d.]+,[-\d.]+" fill="#0f766e"\/>/);
  });

  it('gives two steps two gradient ids, and ignores zoom: pictures stay whole', () => {
    const rect = [{ type: 'rectangle', x: 5, y: 5, width: 10, height: 10, label: '' }];
    const model = guide([pictured({ index: 1, annotations: rect, zoom: true, zoomRegionPct: { x: 0, y: 0, width: 50, height: 50 } }), pictured({ index: 2, annotations: rect })]);
    const html = webPageOf(model);
    expect(html).toContain('id="ann-fade-1"');
    expect(html).toContain('id="ann-fade-2"');
    expect(html.match(/viewBox="0 0 1620 900"/g)).toHaveLength(2);
  });
});

describe('inlineScreenshots', () => {
  it('fails with its message when a picture cannot be read', async () => {
    const model = guide([pictured({ screenshotUrl: 'blob:http://orlumo.test/missing' })]);
    await expect(inlineScreenshots(model)).rejects.toThrow('A screenshot could not be read');
  });
  it('leaves steps without pictures as they are', async () => {
    const model = guide([step()]);
    const inlined = await inlineScreenshots(model);
    expect(inlined.steps[0]).toBe(model.steps[0]);
    expect(inlined).not.toBe(model);
  });
});
