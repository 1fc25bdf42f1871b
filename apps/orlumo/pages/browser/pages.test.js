import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ORIGIN, launch, openContext } from './harness.js';

const PAGES = [
  ['index', 'Review recording'],
  ['library', 'Library'],
  ['viewer', 'Travoline Orlumo'],
  ['settings', 'Settings'],
  ['setup', 'Set up Travoline Orlumo'],
  ['update', 'Software Update'],
  ['home', 'Travoline'],
  ['pane-card', 'Travoline'],
  ['run-card', 'Travoline'],
  ['flyout', 'Travoline steps'],
  ['overlay', 'Travoline recording'],
];

let browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

describe('built pages', () => {
  it.each(PAGES)('%s loads with its title and root, no error, nothing from outside', async (name, title) => {
    const { context, outside } = await openContext(browser);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    await page.goto(`${ORIGIN}/${name}.html`, { waitUntil: 'load' });
    expect(await page.title()).toBe(title);
    expect(await page.locator('#root').count()).toBe(1);
    expect(await page.getAttribute('html', 'lang')).toBe('en');
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });
});
