// The page in an ordinary browser: no host, every command simulated in the page.

import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { WINDOW_SIZES, launchBrowser, policyViolations, saveScreenshot } from './support/browser';
import { recordPolicyViolations } from './support/fakeHost';
import { tabThrough } from './support/keyboard';
import { expectAccessible } from './support/axe';

let browser: Browser;
const foreignRequests: string[] = [];

async function previewWindows(userAgent?: string): Promise<BrowserContext> {
  const context = await browser.newContext({ userAgent, viewport: WINDOW_SIZES.main });
  const origin = new URL(inject('previewBaseUrl')).origin;
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await context.addInitScript(recordPolicyViolations);
  context.on('request', (request) => {
    const url = new URL(request.url());
    if (!['data:', 'blob:'].includes(url.protocol) && url.origin !== origin) foreignRequests.push(request.url());
  });
  return context;
}

async function open(context: BrowserContext, path: string): Promise<Page> {
  const page = await context.newPage();
  await page.clock.install({ time: new Date('2026-03-14T09:00:00Z') });
  await page.goto(new URL(path, inject('previewBaseUrl')).toString());
  await page.locator('#root > *').first().waitFor();
  return page;
}

let context: BrowserContext;

beforeAll(async () => {
  browser = await launchBrowser();
  context = await previewWindows();
});

afterAll(async () => {
  await browser?.close();
});

describe('browser preview', () => {
  it.each([
    { path: '/', name: 'studio-light', shows: 'LOCAL ONLY · 0 B EGRESS' },
    { path: '/?theme=dark', name: 'studio-dark', shows: 'LOCAL ONLY · 0 B EGRESS' },
    { path: '/concepts?concept=a', name: 'concept-a', shows: '01 · RAW CLIPBOARD (STAYS ON MAC)' },
    { path: '/concepts?concept=b', name: 'concept-b', shows: 'Edit raw clipboard' },
    { path: '/concepts?concept=c', name: 'concept-c', shows: 'Raw buffer' },
    { path: '/desktop', name: 'preview-desktop-pure', shows: 'Quivra' },
    { path: '/desktop?theme=dark', name: 'preview-desktop-dark', shows: 'DESKTOP PREVIEW' },
  ])('$path draws its page', async ({ path, name, shows }) => {
    const page = await open(context, path);
    await page.getByText(shows, { exact: true }).first().waitFor();
    await saveScreenshot(page, name);
    expect(await policyViolations(page)).toEqual([]);
    await expectAccessible(page);
    await page.close();
  });

  it('switches concepts in place and goes back to the studio', async () => {
    const page = await open(context, '/');
    await page.getByRole('button', { name: '/concepts' }).click();
    await page.getByText('01 · RAW CLIPBOARD (STAYS ON MAC)').waitFor();
    await page.getByRole('button', { name: /^C / }).click();
    await page.getByText('Raw buffer').waitFor();
    expect(new URL(page.url()).searchParams.get('concept')).toBe('c');
    await page.goBack();
    await page.getByText('LOCAL ONLY · 0 B EGRESS').waitFor();
    await page.goForward();
    await page.getByText('Raw buffer').waitFor();
    await page.getByRole('button', { name: 'Back to studio' }).click();
    await page.getByText('LOCAL ONLY · 0 B EGRESS').waitFor();
    await page.close();
  });

  it('blocks a banking-secrecy text under fail-closed in the five-section layout', async () => {
    const page = await open(context, '/desktop?theme=dark');
    await page.getByRole('combobox', { name: 'Global Quivra Policy Mode' }).selectOption('fail_closed');
    await page.getByRole('textbox', { name: 'Raw clipboard text' }).fill('Bankgeheimnis verletzt');
    await page.getByText('02 · BLOCKED BY LAYER-7 FAIL-CLOSED').waitFor();
    await page.close();
  });

  it('cycles the demo targets of the HUD', async () => {
    const page = await open(context, '/?mode=HUD');
    const badge = page.locator('.qv-hud-target');
    const seen: string[] = [];
    for (let turn = 0; turn < 4; turn += 1) {
      seen.push(await badge.innerText());
      await page.getByRole('button', { name: 'Switch App' }).click();
    }
    expect(new Set(seen).size).toBe(4);
    expect(await badge.innerText()).toBe(seen[0]);
    await page.close();
  });

  it('reports a Windows user agent as windows (preview)', async () => {
    const windows = await previewWindows('Mozilla/5.0 (Windows NT 10.0; Win64; x64)');
    const page = await open(windows, '/desktop?theme=dark');
    await page.getByText('OS: windows (preview)').waitFor();
    await windows.close();
  });

  it('reuses one HUD window that adopts the opener history, and pins reach the opener', async () => {
    const page = await open(context, '/desktop?theme=dark');
    await page.getByRole('textbox', { name: 'Raw clipboard text' }).fill('Bitte überweisen an CH93 0076 2011 6238 5295 7.');
    await page.locator('.qv-desktop-output').filter({ hasText: '[IBAN_1]' }).waitFor();
    await page.getByRole('navigation', { name: 'Quivra Desktop navigation' }).getByRole('button', { name: /^02/ }).click();
    const openHud = page.getByRole('button', { name: /^Open Quick-Paste HUD/ });
    const [hud] = await Promise.all([context.waitForEvent('page'), openHud.click()]);
    await hud.locator('.qv-hud-shell').filter({ hasText: '[IBAN_1]' }).waitFor();
    expect(await hud.evaluate(() => window.name)).toBe('quivra-hud');
    const pagesBefore = context.pages().length;
    await openHud.click();
    await hud.waitForLoadState();
    expect(context.pages().length).toBe(pagesBefore);
    await hud.getByRole('button', { name: 'Pin' }).first().click();
    await expect
      .poll(() =>
        page.evaluate(() => {
          const ram = (window as unknown as { __QUIVRA_PREVIEW_RAM__: { history(): Array<{ record: { pinned: boolean } }> } })
            .__QUIVRA_PREVIEW_RAM__;
          return ram.history()[0]?.record.pinned;
        }),
      )
      .toBe(true);
    await hud.close();
    await page.close();
  });

  it.each(['/', '/concepts?concept=a', '/concepts?concept=b', '/concepts?concept=c'])('%s passes the keyboard check', async (path) => {
    const page = await open(context, path);
    const report = await tabThrough(page);
    expect(report.controls.length).toBeGreaterThan(0);
    expect(new Set(report.stops.map((stop) => stop.probe))).toEqual(new Set(report.controls));
    for (const stop of report.stops) {
      expect(stop.name, `control ${stop.probe} (${stop.role}) has a name`).not.toBe('');
      expect(stop.outline, `control ${stop.probe} (${stop.role}) shows focus`).toBe('solid 2px');
    }
    await page.close();
  });

  it('never asks another origin for anything', () => {
    expect(foreignRequests).toEqual([]);
  });
});
