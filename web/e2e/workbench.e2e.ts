import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { THEMES } from '../src/shared/themes';
import {
  WINDOW_SIZES,
  launchBrowser,
  newWindows,
  openWindow,
  policyViolations,
  saveScreenshot,
} from './support/browser';
import { hostControl } from './support/hostControl';
import { tabThrough } from './support/keyboard';
import { expectAccessible } from './support/axe';

const IBAN_TEXT = 'Bitte überweisen an CH93 0076 2011 6238 5295 7.';
const SECTIONS = [
  { code: '01', title: '01 · CLIPBOARD SHIELD' },
  { code: '02', title: '02 · CLIPBOARD MANAGER' },
  { code: '03', title: '03 · RAM VAULT & REHYDRATE' },
  { code: '04', title: '04 · APP & DOMAIN RULES' },
  { code: '05', title: '05 · ZERO-EGRESS & RECEIPT' },
];

let browser: Browser;
let windows: BrowserContext;
let main: Page;

beforeAll(async () => {
  browser = await launchBrowser();
  windows = await newWindows(browser);
  main = await openWindow(windows, '/?theme=dark', WINDOW_SIZES.main);
  await main.getByText('OS: linux').waitFor();
});

afterAll(async () => {
  await browser?.close();
});

const rail = () => main.getByRole('navigation', { name: 'Quivra Desktop navigation' });

async function openSection(code: string, title: string) {
  await rail().getByRole('button', { name: new RegExp(`^${code}`) }).click();
  await main.getByRole('heading', { level: 1, name: title }).waitFor();
}

describe('workbench against the host', () => {
  it('shows a typed IBAN as its placeholder on the right', async () => {
    await main.getByRole('textbox', { name: 'Raw clipboard text' }).fill(IBAN_TEXT);
    await main.locator('.qv-desktop-output').filter({ hasText: '[IBAN_1]' }).waitFor();
    expect(await main.locator('.qv-desktop-output').innerText()).toBe('Bitte überweisen an [IBAN_1].');
    await saveScreenshot(main, 'workbench-dark-01-result');
  });

  it('adds a history entry when the clipboard is scrubbed', async () => {
    await hostControl(main, { action: 'set_clipboard_text', text: IBAN_TEXT });
    await main.getByRole('button', { name: /^Scrub Clipboard/ }).click();
    await openSection('02', '02 · CLIPBOARD MANAGER');
    await main.locator('.qv-desktop-entry').filter({ hasText: 'Bitte überweisen an [IBAN_1].' }).waitFor();
    expect(await rail().getByRole('button', { name: /^02/ }).innerText()).toMatch(/\b1$/);
  });

  it('selects the history section when the host asks for it', async () => {
    await openSection('01', '01 · CLIPBOARD SHIELD');
    await hostControl(main, { action: 'emit', event: 'quivra://open-view', payload: 'history' });
    await main.getByRole('heading', { level: 1, name: '02 · CLIPBOARD MANAGER' }).waitFor();
  });

  it("shows the host's refusal of a rule pattern", async () => {
    await openSection('04', '04 · APP & DOMAIN RULES');
    await main.getByRole('textbox', { name: 'Rule label' }).fill('Two letters');
    await main.getByRole('textbox', { name: 'Rule pattern' }).fill('ab');
    await main.getByRole('button', { name: 'Add Rule' }).click();
    await main.getByRole('status').filter({ hasText: "Invalid rule identifier token: 'ab'" }).waitFor();
  });

  it('shows a receipt in section 05 without a click', async () => {
    await openSection('05', '05 · ZERO-EGRESS & RECEIPT');
    await main.locator('.qv-desktop-receipt').waitFor();
    expect(await main.locator('.qv-desktop-receipt').innerText()).toContain('# Quivra');
  });

  it.each(SECTIONS)('section $code passes the keyboard check', async ({ code, title }) => {
    await openSection(code, title);
    const report = await tabThrough(main);
    expect(new Set(report.stops.map((stop) => stop.probe))).toEqual(new Set(report.controls));
    for (const stop of report.stops) {
      expect(stop.name, `control ${stop.probe} (${stop.role}) has a name`).not.toBe('');
      expect(stop.outline, `control ${stop.probe} (${stop.role}) shows focus`).toBe('solid 2px');
    }
    expect(await policyViolations(main)).toEqual([]);
    await expectAccessible(main);
    await saveScreenshot(main, `workbench-dark-${code}`);
  });

  it('collapses the rail to its icons', async () => {
    await rail().getByRole('button', { name: 'Collapse navigation rail' }).click();
    await rail().getByRole('button', { name: 'Expand navigation rail' }).waitFor();
    expect(await rail().getByText('OPERATING MODE').count()).toBe(0);
    await saveScreenshot(main, 'workbench-dark-rail-collapsed');
    await rail().getByRole('button', { name: 'Expand navigation rail' }).click();
  });

  it.each(THEMES.filter((theme) => theme.id !== 'pure' && theme.id !== 'dark'))(
    'section 01 in $id',
    async ({ id }) => {
      const page = await openWindow(windows, `/?theme=${id}`, WINDOW_SIZES.main);
      await page.getByText('OS: linux').waitFor();
      await page.getByRole('textbox', { name: 'Raw clipboard text' }).fill(IBAN_TEXT);
      await page.locator('.qv-desktop-output').filter({ hasText: '[IBAN_1]' }).waitFor();
      await page.locator('.qv-desktop-main').evaluate((element) => element.scrollTo(0, 0));
      // Let the glass layers repaint after the scroll before the picture is taken.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await saveScreenshot(page, `workbench-${id}-01`);
      await expectAccessible(page);
      await page.close();
    },
  );
});

