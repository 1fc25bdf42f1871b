// The built Settings page's AI row and page in Chromium, on the shell mock: the key drawer's
// focus and keys, and the status pulse only where motion is welcome.
import { afterAll, describe, expect, it } from 'vitest';
import { closeSharedBrowser, openOnShellMock } from './harness.js';

afterAll(closeSharedBrowser);

// A native side that keeps the settings and never finishes a check, so it stays "checking".
function nativeSide() {
  const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
  let stored = { provider: null, model: '', baseUrl: null, keyHint: null };
  shell.handle('ai_settings', () => stored);
  shell.handle('set_ai', ({ provider }) => (stored = { provider, model: 'gpt-4o-mini', baseUrl: null, keyHint: null }));
  shell.handle('set_ai_key', ({ key }) => (stored = { ...stored, keyHint: key.slice(-4) }));
  shell.handle('ai_models', () => new Promise(() => {}));
}

async function openSettings({ reducedMotion = 'no-preference' } = {}) {
  const opened = await openOnShellMock('settings', nativeSide, undefined, { media: { reducedMotion } });
  // The AI row lives in the AI section of the frame.
  await opened.page.getByRole('button', { name: 'AI', exact: true }).click();
  return opened;
}

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent ?? null);

describe('the AI section of Settings', () => {
  it('opens the page from the row and saves a key through the drawer', async () => {
    const { context, page, errors, outside } = await openSettings();
    const row = page.locator('button.ai-row');
    await expect.poll(() => row.textContent()).toBe('AINot set up');
    await row.click();
    await page.selectOption('#ai-provider', 'openAi');
    await expect.poll(() => page.locator('.ai-card-line').textContent()).toBe('Add an API key to connect.');

    await page.getByRole('button', { name: 'Configure' }).click();
    const drawer = page.locator('input[type=password]');
    await expect.poll(() => page.evaluate(() => document.activeElement?.type)).toBe('password');
    await drawer.press('Escape');
    expect(await drawer.count()).toBe(0);
    expect(await focusedText(page)).toBe('Configure');

    await page.keyboard.press('Enter');
    await drawer.fill('sk-browser-4321');
    await drawer.press('Enter');
    await expect.poll(() => page.locator('.ai-key-hint').textContent()).toBe('••••••••••••4321');
    expect(await focusedText(page)).toBe('Change');
    expect(await page.locator('.ai-pill').textContent()).toBe('Checking…');
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });

  it('pulses the checking dot only when the system allows motion', async () => {
    for (const [reducedMotion, animation] of [
      ['no-preference', 'ai-pulse'],
      ['reduce', 'none'],
    ]) {
      const { context, page } = await openSettings({ reducedMotion });
      await page.locator('button.ai-row').click();
      await page.selectOption('#ai-provider', 'openAi');
      await page.getByRole('button', { name: 'Configure' }).click();
      await page.locator('input[type=password]').fill('k-1');
      await page.keyboard.press('Enter');
      const dot = page.locator('.ai-pill .ai-dot');
      await expect.poll(() => page.locator('.ai-pill').textContent()).toBe('Checking…');
      expect(await dot.evaluate((e) => getComputedStyle(e).animationName), reducedMotion).toBe(animation);
      await context.close();
    }
  });
});
