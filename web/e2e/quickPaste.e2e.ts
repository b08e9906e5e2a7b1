import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WINDOW_SIZES, launchBrowser, newWindows, openWindow, policyViolations, saveScreenshot } from './support/browser';
import { hostControl, invokeInPage } from './support/hostControl';
import { tabThrough } from './support/keyboard';
import { expectAccessible } from './support/axe';

const CLIPS = [
  'Bitte überweisen an CH93 0076 2011 6238 5295 7.',
  'Rückruf an lea.brunner@example.com bis Freitag.',
  'Bankgeheimnis: Kontoauszug nur intern weitergeben.',
];

let browser: Browser;
let windows: BrowserContext;
let main: Page;
let hud: Page;

const rows = (page: Page) => page.locator('[id^="hud-row-item-"]');
const status = (page: Page) => page.locator('.qv-hud-status');

// The clipboard watcher scrubs each copy and announces the history change, which the window follows.
async function copy(text: string, items: number) {
  // A window in the background may be throttled by the browser; the check watches the HUD.
  await hud.bringToFront();
  await hostControl(main, { action: 'set_clipboard_text', text });
  await hud.getByText(`${items} items`).waitFor();
}

// The copies that follow must meet the new policy, so wait until the host holds it.
async function setPolicy(mode: string) {
  await main.getByLabel('Global Quivra Policy Mode').selectOption(mode);
  const policy = async () => ((await invokeInPage(main, 'get_desktop_status')) as { policyMode: string }).policyMode;
  await expect.poll(policy).toBe(mode);
}

beforeAll(async () => {
  browser = await launchBrowser();
  windows = await newWindows(browser);
  main = await openWindow(windows, '/?theme=dark', WINDOW_SIZES.main);
  await main.getByText('OS: linux').waitFor();
  hud = await openWindow(windows, '/?mode=hud&theme=dark', WINDOW_SIZES.hud);
});

afterAll(async () => {
  await browser?.close();
});

describe('quick-paste window against the host', () => {
  it('shows the empty list before anything was copied', async () => {
    await hud.getByText('No matching clipboard items in volatile RAM.').waitFor();
    expect(await hud.getByText('0 items').count()).toBe(1);
    await saveScreenshot(hud, 'hud-dark-empty');
  });

  it('lists the entries the clipboard scrubs made, newest and blocked first', async () => {
    await copy(CLIPS[0] as string, 1);
    await copy(CLIPS[1] as string, 2);
    await setPolicy('fail_closed');
    await copy(CLIPS[2] as string, 3);
    await setPolicy('pseudonymise');
    expect(await rows(hud).first().getAttribute('aria-disabled')).toBe('true');
    expect(await rows(hud).nth(2).innerText()).toContain('[IBAN_1]');
    await saveScreenshot(hud, 'hud-dark-entries');
  });

  it('filters by a detected kind', async () => {
    const search = hud.getByRole('combobox', { name: 'Filter Quivra clipboard history' });
    await search.fill('iban');
    await hud.getByText('1 items').waitFor();
    expect(await rows(hud).count()).toBe(1);
    await search.fill('');
    await hud.getByText('3 items').waitFor();
  });

  it('works from the keyboard alone: refuses the blocked row, pins, pastes and hides', async () => {
    await hostControl(main, { action: 'window_log', clear: true });
    const search = hud.getByRole('combobox');
    await search.focus();
    await hud.keyboard.press('Enter');
    await status(hud).filter({ hasText: 'Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).' }).waitFor();

    await hud.keyboard.press('ArrowDown');
    expect(await search.getAttribute('aria-activedescendant')).toBe(await rows(hud).nth(1).getAttribute('id'));
    await hud.keyboard.press('Control+p');
    await status(hud).filter({ hasText: 'Updated pinned status in volatile RAM' }).waitFor();
    expect(await rows(hud).first().innerText()).toContain('PINNED');
    expect(await hud.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('combobox');

    await hud.keyboard.press('Enter');
    await status(hud).filter({ hasText: /^Armed / }).waitFor();
    const log = (await hostControl(main, { action: 'window_log' })) as string[];
    expect(log).toContain('hud hide');
  });

  it('passes the keyboard check', async () => {
    const report = await tabThrough(hud);
    expect(new Set(report.stops.map((stop) => stop.probe))).toEqual(new Set(report.controls));
    for (const stop of report.stops) {
      expect(stop.name, `control ${stop.probe} (${stop.role}) has a name`).not.toBe('');
      expect(stop.outline, `control ${stop.probe} (${stop.role}) shows focus`).toBe('solid 2px');
    }
    expect(await policyViolations(hud)).toEqual([]);
    await expectAccessible(hud);
  });

  it('draws the same list in the pure theme, and its empty search', async () => {
    const pure = await openWindow(windows, '/?mode=hud&theme=pure', WINDOW_SIZES.hud);
    await pure.getByText('3 items').waitFor();
    expect(await pure.getByRole('heading', { name: 'Quick Paste' }).count()).toBe(1);
    await saveScreenshot(pure, 'hud-pure-entries');
    await expectAccessible(pure);
    await pure.getByRole('combobox').fill('nothing like this');
    await pure.getByText('No matching clipboard items in volatile RAM.').waitFor();
    await saveScreenshot(pure, 'hud-pure-empty');
    await pure.close();
  });
});
