// The built Settings page in Chromium on the shell mock: the frame in both themes, a sub-page
// sliding over the content (at once when motion is unwelcome), pictured under the test output.
import { afterAll, describe, expect, it } from 'vitest';
import { answerEach, closeSharedBrowser, openOnShellMock } from './harness.js';
import { keep } from './export-fixtures.js';

afterAll(closeSharedBrowser);

// What the native side answers the Settings page.
const ANSWERS = {
  'plugin:app|name': 'Travoline Orlumo',
  'plugin:app|version': '1.5.1',
  take_settings_section: null,
  app_language: { chosen: 'system', system: 'en', next: 'en', inUse: 'en' },
  app_appearance: 'system',
  open_at_login_state: 'on',
  outline_shown: true,
  crash_reports: false,
  rail_shown: true,
  shortcut_steps: { on: true, granted: true },
  full_resolution: false,
  never_recorded_apps: { apps: [{ bundle: 'com.example.vault', name: 'Vault', icon: '' }] },
  unblurred_kinds: ['phone'],
  data_masking: false,
  libraries_view: [{ library: 'local', on: true, guides: 3 }],
  permission_state: { screen_recording: true, accessibility: false },
  capture_readiness: { status: 'blocked', missing: ['accessibility'] },
  automatic_updates: true,
  update_state: { updater: true, current: '1.5.1', phase: 'upToDate', version: null, notes: null, downloaded: 0, total: null, reason: null },
  help_view: {
    app: 'orlumo',
    sender: { availability: 'ready', replyTo: null, asksReplyTo: true },
    supportEmail: 'support@travoline.example',
    details: 'Travoline Orlumo 1.5.1, macOS 12, English',
  },
  take_feedback_ask: false,
};

async function openSettings({ colorScheme = 'light', reducedMotion = 'no-preference' } = {}) {
  const opened = await openOnShellMock('settings', answerEach, ANSWERS, {
    viewport: { width: 800, height: 580 },
    media: { colorScheme, reducedMotion },
  });
  await expect.poll(() => opened.page.locator('input[aria-label="Open at login"]').isChecked()).toBe(true);
  return opened;
}

describe('the Settings frame', () => {
  it('paints the window colours in both themes', async () => {
    for (const [colorScheme, background] of [
      ['light', 'rgb(244, 246, 246)'],
      ['dark', 'rgb(13, 17, 23)'],
    ]) {
      const { context, page, errors, outside } = await openSettings({ colorScheme });
      expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(background);
      expect(await page.title()).toBe('Settings');
      expect(await page.locator('.settings-footer').textContent()).toBe('Travoline Orlumo 1.5.1');
      keep('settings-frame', `general-${colorScheme}.png`, await page.screenshot());
      expect(errors).toEqual([]);
      expect(outside).toEqual([]);
      await context.close();
    }
  });

  it('slides a sub-page over the content in 180 ms, at once when motion is unwelcome', async () => {
    for (const [reducedMotion, duration] of [
      ['no-preference', '0.18s'],
      ['reduce', '0s'],
    ]) {
      const { context, page } = await openSettings({ reducedMotion });
      await page.getByRole('button', { name: 'Auto-redaction', exact: true }).click();
      await page.getByRole('button', { name: 'Manage Redaction options' }).click();
      const sub = page.locator('.settings-page.open');
      await expect.poll(() => sub.count()).toBe(1);
      expect(await sub.evaluate((e) => getComputedStyle(e).transitionDuration.split(',')[0])).toBe(duration);
      await expect.poll(() => page.locator('.settings-page.open input[data-kind=phone]').isChecked()).toBe(false);
      await page.waitForTimeout(250);
      if (reducedMotion === 'no-preference') keep('settings-frame', 'redaction-page.png', await page.screenshot());
      await page.keyboard.press('Escape');
      await expect.poll(() => page.locator('.settings-page.open').count()).toBe(0);
      await context.close();
    }
  });

  it('shows the permissions with a button for the grant that is off', async () => {
    const { context, page } = await openSettings({ colorScheme: 'dark' });
    await page.getByRole('button', { name: 'Permissions', exact: true }).click();
    await expect.poll(() => page.locator('#permissions .settings-done').textContent()).toBe('✓ Allowed');
    expect(await page.locator('#permissions button', { hasText: 'Open System Settings' }).count()).toBe(1);
    keep('settings-frame', 'permissions-dark.png', await page.screenshot());
    await context.close();
  });

  it('shows Help with its feedback form inside the window in both themes', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const { context, page, errors } = await openSettings({ colorScheme });
      await page.getByRole('button', { name: 'Help', exact: true }).click();
      await expect.poll(() => page.getByText('Travoline Orlumo 1.5.1, macOS 12, English').count()).toBe(1);
      keep('settings-frame', `help-${colorScheme}.png`, await page.screenshot());
      await page.getByRole('button', { name: 'Send feedback…' }).click();
      const sheet = page.getByRole('dialog');
      await sheet.getByRole('textbox', { name: 'Your message' }).fill('The export stops at step 3.');
      const box = await sheet.boundingBox();
      expect(box.y).toBeGreaterThanOrEqual(0);
      expect(box.y + box.height).toBeLessThanOrEqual(580);
      keep('settings-frame', `feedback-${colorScheme}.png`, await page.screenshot());
      expect(errors).toEqual([]);
      await context.close();
    }
  });
});
