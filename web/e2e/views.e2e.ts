// Every section of the main window in both layouts, light and dark, at the default window size and
// at a small one: looked at (build/screenshots/view-*), checked with axe-core, and checked for
// controls that are covered, cut off or out of view.

import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { expectAccessible } from './support/axe';
import { launchBrowser, newWindows, openWindow, saveScreenshot, settled } from './support/browser';
import { hostControl, invokeInPage } from './support/hostControl';
import { heightInView, layoutFaults } from './support/layout';

const SIZES = [
  { width: 1240, height: 820 },
  { width: 960, height: 640 },
];
const IBAN_TEXT = 'Bitte überweisen an CH93 0076 2011 6238 5295 7.';
const LONG_NOTICE = 'Auto-shielded 3 PII span(s) in 1.89 ms (Safe Twin armed; real copy kept in RAM History)';

const LAYOUTS = [
  {
    layout: 'pure',
    looks: ['light', 'dark'].map((look) => ({ look, query: `?theme=pure&appearance=${look}` })),
    editor: (page: Page) => page.getByPlaceholder('Paste or type your text here…'),
    result: (page: Page) => page.getByRole('region', { name: 'Output' }).locator('mark', { hasText: '[IBAN_1]' }),
    frame: null,
    sections: ['Shield', 'History', 'Vault', 'Settings'].map((label) => ({
      name: label.toLowerCase(),
      open: (page: Page) =>
        page.getByRole('navigation', { name: 'Workspace navigation' }).getByRole('button', { name: label }).click(),
    })),
  },
  {
    layout: 'five-section',
    looks: ['light', 'dark'].map((look) => ({ look, query: `?theme=${look}` })),
    editor: (page: Page) => page.getByRole('textbox', { name: 'Raw clipboard text' }),
    result: (page: Page) => page.locator('.qv-desktop-output').filter({ hasText: '[IBAN_1]' }),
    // The rail is the window's own frame: all of it in view, never a part behind a scroll.
    frame: (page: Page) => page.getByRole('navigation', { name: 'Quivra Desktop navigation' }),
    sections: ['01', '02', '03', '04', '05'].map((code) => ({
      name: code,
      open: (page: Page) =>
        page
          .getByRole('navigation', { name: 'Quivra Desktop navigation' })
          .getByRole('button', { name: new RegExp(`^${code}`) })
          .click(),
    })),
  },
];

let browser: Browser;
let windows: BrowserContext;

beforeAll(async () => {
  browser = await launchBrowser();
  windows = await newWindows(browser);
  await windows.addInitScript(() => localStorage.setItem('quivra-onboarding-completed-v1', '1'));
  // Some history, so the lists are not empty. The watcher looks at the clipboard a few times a
  // second, so each copy waits for its entry.
  const page = await openWindow(windows, '/?theme=pure', SIZES[0] as (typeof SIZES)[0]);
  for (const [index, text] of [IBAN_TEXT, 'Rückruf an lea.brunner@example.com bis Freitag.'].entries()) {
    await hostControl(page, { action: 'set_clipboard_text', text });
    await page.waitForFunction(
      async (count) =>
        ((await (window as unknown as { __QUIVRA_HOST__: { invoke(c: string): Promise<unknown[]> } }).__QUIVRA_HOST__.invoke(
          'list_clipboard_history',
        )) ?? []).length === count,
      index + 1,
    );
  }
  await page.close();
});

afterAll(async () => {
  await browser?.close();
});

describe.each(SIZES)('main window at $width×$height', (size) => {
  describe.each(LAYOUTS)('$layout layout', ({ layout, looks, editor, result, frame, sections }) => {
    it.each(looks)('shows every section $look, nothing covered or cut off, accessible', async ({ look, query }) => {
      // Each window keeps an event stream open, and the browser allows a host only a few
      // connections: a window left open by a failed check would stall the next ones.
      const page = await openWindow(windows, `/${query}`, size);
      try {
        // The editor opens in view, with room to type.
        expect(await heightInView(editor(page))).toBeGreaterThan(100);
        await editor(page).fill(IBAN_TEXT);
        await result(page).waitFor();
        for (const section of sections) {
          await section.open(page);
          // The longest kind of message the host sends, shown where each layout shows messages.
          await hostControl(page, { action: 'emit', event: 'quivra://history-updated', payload: LONG_NOTICE });
          await page.getByText(LONG_NOTICE).waitFor();
          await settled(page);
          const where = `${layout} ${look} ${section.name} at ${size.width}×${size.height}`;
          await saveScreenshot(page, `view-${size.width}x${size.height}-${layout}-${look}-${section.name}`);
          expect(await layoutFaults(page), where).toEqual([]);
          if (frame) expect(await frame(page).evaluate((box) => box.scrollHeight - box.clientHeight), where).toBe(0);
          await expectAccessible(page, where);
        }
      } finally {
        await page.close();
      }
    }, 180_000);
  });

  describe('pure layout header and clipboard card', () => {
    let page: Page;
    beforeAll(async () => {
      page = await openWindow(windows, '/?theme=pure&appearance=light', size);
      await page.getByText(/^Scrub clipboard/).waitFor();
    });
    afterAll(async () => {
      await page.close();
    });

    const pill = () => page.locator('.pure-status');
    const hint = () => page.locator('#pure-status-hint');

    it('keeps the navigation in place whatever the pill reads', async () => {
      const nav = page.getByRole('navigation', { name: 'Workspace navigation' });
      const where = async () => (await nav.boundingBox())?.x;
      const start = await where();
      await pill().click();
      await pill().filter({ hasText: 'Unredacted' }).waitFor();
      expect(await where()).toBe(start);
      await page.getByRole('button', { name: 'All Off' }).click();
      await pill().filter({ hasText: 'All Off' }).waitFor();
      expect(await where()).toBe(start);
      await page.getByRole('button', { name: 'Enable All' }).click();
      await pill().filter({ hasText: 'Protected' }).waitFor();
      expect(await where()).toBe(start);
    });

    it('shows the pill tooltip for the next action, and none right after a click', async () => {
      const shown = () => hint().evaluate((element) => getComputedStyle(element).visibility === 'visible');
      await pill().hover();
      expect(await shown()).toBe(true);
      expect(await hint().innerText()).toBe('Switch to Unredacted mode');
      await pill().click();
      await pill().filter({ hasText: 'Unredacted' }).waitFor();
      expect(await shown()).toBe(false);
      await page.mouse.move(size.width / 2, size.height / 2);
      await pill().hover();
      expect(await shown()).toBe(true);
      expect(await hint().innerText()).toBe('Switch to Protected mode');
      await pill().click();
      await pill().filter({ hasText: 'Protected' }).waitFor();
    });

    it('sizes the clipboard card to its two lines and keeps the editor in view', async () => {
      // In Mode 2 the watcher may scrub the copy before the click, and a scrub of scrubbed text
      // shows no preview; the card belongs to the shortcut mode anyway.
      await invokeInPage(page, 'set_shield_settings', { settings: { operatingMode: 'shortcut' } });
      await hostControl(page, { action: 'set_clipboard_text', text: IBAN_TEXT });
      await page.getByRole('button', { name: /^Scrub clipboard/ }).click();
      const card = page.locator('.pure-clipboard');
      await card.locator('pre').waitFor();
      await invokeInPage(page, 'set_shield_settings', { settings: { operatingMode: 'clipboard_manager' } });
      await settled(page);
      await saveScreenshot(page, `view-${size.width}x${size.height}-pure-light-clipboard-card`);
      expect((await card.boundingBox())?.height).toBeLessThan(180);
      expect(await heightInView(page.getByPlaceholder('Paste or type your text here…'))).toBeGreaterThan(100);
      expect(await layoutFaults(page)).toEqual([]);
      await expectAccessible(page);
      await card.getByRole('button', { name: 'Dismiss' }).click();
    });
  });
});
