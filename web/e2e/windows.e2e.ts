import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { THEMES } from '../src/shared/themes';
import {
  WINDOW_SIZES,
  launchBrowser,
  newWindows,
  openWindow,
  policyViolations,
  saveScreenshot,
  target,
} from './support/browser';
import { tabThrough } from './support/keyboard';
import { expectAccessible } from './support/axe';

let browser: Browser;
// The theme comes from the address and is not stored, so one window serves every theme.
let mainPage: Page | undefined;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

// The onboarding wizard has its own checks; here it is taken as done so the page behind it is seen.
async function open(path: string, size: { width: number; height: number }): Promise<Page> {
  const windows = await newWindows(browser);
  await windows.addInitScript(() => localStorage.setItem('quivra-onboarding-completed-v1', '1'));
  return openWindow(windows, path, size);
}

function pageState(page: Page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    const canvas = getComputedStyle(root).getPropertyValue('--bg-canvas').trim();
    const probe = document.createElement('div');
    probe.style.backgroundColor = canvas;
    document.body.append(probe);
    const expected = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return {
      theme: root.dataset.theme,
      appearance: root.dataset.appearance,
      canvas: expected,
      painted: getComputedStyle(document.body).backgroundColor,
      text: document.getElementById('root')?.innerText ?? '',
    };
  });
}

const mainWindows = [
  ...THEMES.map((theme) => ({ name: theme.id, query: `?theme=${theme.id}`, appearance: 'light' })),
  { name: 'pure-dark', query: '?theme=pure&appearance=dark', appearance: 'dark' },
];

describe('desktop windows', () => {
  it.each(mainWindows)('main window in $name paints its theme and talks to the host', async (row) => {
    mainPage ??= await open('/', WINDOW_SIZES.main);
    const page = mainPage;
    await page.goto(new URL(`/${row.query}`, target().baseUrl).toString());
    // The five-section rail names the host system; the pure header shows the host's shortcut.
    await page.getByText(/OS: linux|Scrub clipboard Ctrl\+Shift\+V/).first().waitFor();
    const state = await pageState(page);
    expect(state.theme).toBe(row.query.match(/theme=([^&]+)/)?.[1]);
    expect(state.appearance).toBe(row.appearance);
    expect(state.painted).toBe(state.canvas);
    expect(state.text).toMatch(/OS: linux|Ctrl\+Shift\+V/);
    expect(await policyViolations(page)).toEqual([]);
    await saveScreenshot(page, `main-${row.name}`);
    await expectAccessible(page);
  });

  it('drops the old preview history key at load and keeps the page history global empty', async () => {
    const windows = await newWindows(browser);
    await windows.addInitScript(() => {
      if (location.search.includes('seed')) localStorage.setItem('quivra.preview.history.v1', '[]');
    });
    const page = await openWindow(windows, '/?seed', WINDOW_SIZES.hud);
    const state = await page.evaluate(() => ({
      oldKey: localStorage.getItem('quivra.preview.history.v1'),
      history: (window as unknown as { __QUIVRA_PREVIEW_RAM__: { history(): unknown[] } })
        .__QUIVRA_PREVIEW_RAM__.history(),
    }));
    expect(state).toEqual({ oldKey: null, history: [] });
    await windows.close();
  });

  it('hud window renders without a policy violation', async () => {
    const page = await open('/?mode=hud', WINDOW_SIZES.hud);
    expect((await pageState(page)).text).not.toBe('');
    expect(await policyViolations(page)).toEqual([]);
    await saveScreenshot(page, 'hud');
    await expectAccessible(page);
    await page.context().close();
  });

  it('toast window shows the alert the host holds and leaves everything around it transparent', async () => {
    const windows = await newWindows(browser);
    const raiser = await openWindow(windows, '/?theme=dark', WINDOW_SIZES.main);
    await raiser.evaluate(() =>
      (window as unknown as { __QUIVRA_HOST__: { invoke(c: string, a: unknown): Promise<unknown> } }).__QUIVRA_HOST__.invoke(
        'preview_clipboard_alert',
        { kind: 'pii_removed' },
      ),
    );
    const page = await openWindow(windows, '/?mode=toast', WINDOW_SIZES.toast);
    await page.getByText('PII Removed').waitFor();
    const backgrounds = await page.evaluate(() =>
      [document.documentElement, document.body, document.getElementById('root')].map((element) => {
        const style = getComputedStyle(element as Element);
        return `${style.backgroundColor} ${style.backgroundImage}`;
      }),
    );
    expect(backgrounds).toEqual(Array(3).fill('rgba(0, 0, 0, 0) none'));
    expect(await policyViolations(page)).toEqual([]);
    await saveScreenshot(page, 'toast', true);
    await expectAccessible(page);
    await page.context().close();
  });

  it.each([
    ['main', '/', WINDOW_SIZES.main],
    ['hud', '/?mode=hud', WINDOW_SIZES.hud],
  ])('%s window passes the keyboard check', async (_name, path, size) => {
    const page = await open(path, size);
    const report = await tabThrough(page);
    expect(report.controls.length).toBeGreaterThan(0);
    expect(new Set(report.stops.map((stop) => stop.probe))).toEqual(new Set(report.controls));
    for (const stop of report.stops) {
      expect(stop.name, `control ${stop.probe} (${stop.role}) has a name`).not.toBe('');
      expect(stop.outline, `control ${stop.probe} (${stop.role}) shows focus`).toBe('solid 2px');
    }
    await page.context().close();
  });
});
