// The desktop shell shows the main window only once its page is marked ready. Held and refused
// first statuses need the test host: its commands travel over loopback, where they can be held.

import type { Browser, BrowserContext, Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import { WINDOW_SIZES, launchBrowser, newWindows, openWindow } from './support/browser';

const READY = '#root [data-page-ready]';
const REFUSAL = 'Status task join error: cancelled';

interface FirstReady {
  pill: string | null;
  dialogOpen: boolean;
  notice: string;
}

// Records the page as it stands the moment the mark appears, before anything could paint.
function recordFirstReady(selector: string) {
  const slot = window as unknown as { __firstReady: FirstReady | null };
  slot.__firstReady = null;
  new MutationObserver(() => {
    if (slot.__firstReady || !document.querySelector(selector)) return;
    slot.__firstReady = {
      pill: document.querySelector('.pure-status')?.textContent ?? null,
      dialogOpen: document.querySelector('dialog[open]') !== null,
      notice: document.querySelector('.pure-notice-text')?.textContent ?? '',
    };
  }).observe(document, { subtree: true, childList: true, attributes: true });
}

let browser: Browser;
let windows: BrowserContext | null = null;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterEach(async () => {
  await windows?.close();
  windows = null;
});

afterAll(async () => {
  await browser?.close();
});

/** Opens a first-run main window whose first status request waits until the test lets it go. */
async function openHeld() {
  windows = await newWindows(browser);
  await windows.addInitScript(recordFirstReady, READY);
  let arrived!: (route: Route) => void;
  const held = new Promise<Route>((resolve) => {
    arrived = resolve;
  });
  await windows.route('**/__bridge/invoke', async (route) => {
    const message = JSON.parse(route.request().postData() ?? '{}') as { cmd?: string };
    if (message.cmd === 'get_desktop_status') arrived(route);
    else await route.continue();
  });
  const main = await openWindow(windows, '/?theme=pure', WINDOW_SIZES.main);
  const status = await held;
  await main.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  expect(await main.locator(READY).count()).toBe(0);
  expect(await main.locator('.pure-status').textContent()).toBe('Loading');
  return { main, status };
}

describe.runIf(inject('testHostBinary'))('main window ready to show', () => {
  it('is marked once the first status shows, with the welcome dialog already open', async () => {
    const { main, status } = await openHeld();
    await status.continue();
    await main.locator(READY).waitFor({ state: 'attached' });
    const first = await main.evaluate(() => (window as unknown as { __firstReady: FirstReady }).__firstReady);
    expect(first.pill).not.toBe('Loading');
    expect(first.dialogOpen).toBe(true);
  });

  it('is marked once a refused first status shows its error', async () => {
    const { main, status } = await openHeld();
    await status.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, error: REFUSAL }) });
    await main.locator(READY).waitFor({ state: 'attached' });
    const first = await main.evaluate(() => (window as unknown as { __firstReady: FirstReady }).__firstReady);
    expect(first).toEqual({ pill: 'Loading', dialogOpen: false, notice: REFUSAL });
  });
});
