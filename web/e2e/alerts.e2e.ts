import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { THEMES } from '../src/shared/themes';
import { WINDOW_SIZES, launchBrowser, newWindows, openWindow, saveScreenshot } from './support/browser';
import { hostControl } from './support/hostControl';
import { readRgbaPng } from './support/png';
import { expectAccessible } from './support/axe';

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

/** Calls a command from the workbench page, as its own views do. */
function invoke(page: Page, cmd: string, args?: Record<string, unknown>) {
  return page.evaluate(
    ([name, given]) =>
      (window as unknown as { __QUIVRA_HOST__: { invoke(c: string, a?: unknown): Promise<unknown> } }).__QUIVRA_HOST__.invoke(
        name as string,
        given ?? undefined,
      ),
    [cmd, args] as const,
  );
}

async function openAlertWindow(theme: string): Promise<Page> {
  const page = await windows.newPage();
  await page.setViewportSize(WINDOW_SIZES.toast);
  await page.goto(new URL(`/?mode=toast&theme=${theme}`, main.url()).toString());
  await page.waitForFunction(() => document.documentElement.dataset.toastWindow === 'true');
  // An alert raised before the page's event stream is open never reaches it; a listener resolves
  // once that stream is open, after the view's own listener (registered a frame after the mark).
  await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const host = (window as unknown as { __QUIVRA_HOST__: { listen(e: string, h: () => void): Promise<() => void> } })
      .__QUIVRA_HOST__;
    (await host.listen('quivra://toast-show', () => {}))();
  });
  return page;
}

const glyphColours = (page: Page) =>
  page.locator('.qv-toast-glyph').evaluate((glyph) => {
    const style = getComputedStyle(glyph);
    const bar = getComputedStyle(document.querySelector('.qv-toast-progress-bar') as Element);
    return { ink: style.color, fill: style.backgroundColor, bar: bar.backgroundColor };
  });

describe('alert window against the host', () => {
  it.each(THEMES.map((theme) => theme.id))(
    'shows an alert previewed from the main page, transparent around the card in %s',
    async (theme) => {
      const page = await openAlertWindow(theme);
      await invoke(main, 'preview_clipboard_alert', { kind: 'pii_removed' });
      await page.getByText('PII Removed').waitFor();
      expect(await page.getByText('-34 B').count()).toBe(1);
      await page
        .locator('.qv-toast-card')
        .evaluate((element) => Promise.all(element.getAnimations().map((motion) => motion.finished)));
      await expectAccessible(page);
      const picture = readRgbaPng(await saveScreenshot(page, `toast-${theme}`, true));
      const corners = [
        [0, 0],
        [picture.width - 1, 0],
        [0, picture.height - 1],
        [picture.width - 1, picture.height - 1],
      ];
      expect(corners.map(([x, y]) => picture.alphaAt(x as number, y as number))).toEqual([0, 0, 0, 0]);
      expect(picture.alphaAt(picture.width >> 1, picture.height >> 1)).toBeGreaterThan(200);
      await page.close();
    },
  );

  it.each(['lightbox', 'small_banner', 'apple_notification', 'big_banner'])('draws every kind as %s', async (style) => {
    await invoke(main, 'set_shield_settings', { settings: { overlayNotifications: { style } } });
    const page = await openAlertWindow('light');
    for (const kind of ['pii_removed', 'pii_restored', 'blocked']) {
      await invoke(main, 'preview_clipboard_alert', { kind });
      const card = page.locator(`.qv-toast-card--${style}[data-kind="${kind}"]`);
      await card.waitFor();
      await card.evaluate((element) => Promise.all(element.getAnimations().map((motion) => motion.finished)));
      await saveScreenshot(page, `toast-${style}-${kind}`, true);
    }
    await page.close();
  });

  it('colours an unknown kind as a removal, and restorations and blocks their own way', async () => {
    const page = await openAlertWindow('light');
    const alert = { id: 9001, title: 'Odd', subtitle: '', appName: '', tokenCount: 0, byteDelta: 0, safePreview: null };
    const shown = { style: 'lightbox', position: 'center', durationMs: 15000 };
    const colours: Record<string, unknown> = {};
    for (const [index, kind] of ['something_else', 'pii_removed', 'pii_restored', 'blocked'].entries()) {
      await hostControl(main, { action: 'emit', event: 'quivra://toast-show', payload: { ...alert, ...shown, id: 9001 + index, kind } });
      await page.locator(`.qv-toast-card[data-kind="${kind}"]`).waitFor();
      colours[kind] = await glyphColours(page);
    }
    expect(colours.something_else).toEqual(colours.pii_removed);
    expect(colours.pii_removed).toEqual({ ink: 'rgb(28, 90, 66)', fill: 'rgb(228, 242, 234)', bar: 'rgb(36, 96, 74)' });
    expect(colours.pii_restored).toEqual({ ink: 'rgb(31, 79, 156)', fill: 'rgb(230, 238, 252)', bar: 'rgb(38, 103, 204)' });
    expect(colours.blocked).toEqual({ ink: 'rgb(155, 45, 34)', fill: 'rgb(251, 234, 231)', bar: 'rgb(180, 53, 40)' });
    await page.close();
  });

  it('keeps the page canvas when the same card is drawn without the alert-window mark', async () => {
    const page = await openAlertWindow('dark');
    await invoke(main, 'preview_clipboard_alert', { kind: 'pii_restored' });
    await page.getByText('PII Restored').waitFor();
    const painted = await page.evaluate(() => {
      document.documentElement.removeAttribute('data-toast-window');
      return getComputedStyle(document.body).backgroundColor;
    });
    expect(painted).toBe('rgb(11, 12, 14)');
    await page.close();
  });

  it('shows the card without entry motion and an empty bar when less motion is asked for', async () => {
    const page = await openAlertWindow('light');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await invoke(main, 'preview_clipboard_alert', { kind: 'blocked' });
    await page.getByText('Clipboard Blocked').waitFor();
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const motion = await page.evaluate(() => ({
      card: getComputedStyle(document.querySelector('.qv-toast-card') as Element).animationName,
      bar: (document.querySelector('.qv-toast-progress-bar') as HTMLElement).getBoundingClientRect().width,
    }));
    expect(motion).toEqual({ card: 'none', bar: 0 });
    await page.close();
  });
});
