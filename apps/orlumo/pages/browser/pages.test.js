import { afterAll, describe, expect, it } from 'vitest';
import { ORIGIN, closeSharedBrowser, errorsOf, openContext, sharedBrowser } from './harness.js';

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

afterAll(closeSharedBrowser);

describe('built pages', () => {
  it.each(PAGES)('%s loads with its title and root, no error, nothing from outside', async (name, title) => {
    const { context, outside } = await openContext(await sharedBrowser());
    const page = await context.newPage();
    const errors = errorsOf(page);
    await page.goto(`${ORIGIN}/${name}.html`, { waitUntil: 'load' });
    expect(await page.title()).toBe(title);
    expect(await page.locator('#root').count()).toBe(1);
    expect(await page.getAttribute('html', 'lang')).toBe('en');
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });
});
