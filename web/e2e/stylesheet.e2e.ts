import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { THEMES } from '../src/shared/themes';
import { WINDOW_SIZES, launchBrowser, newWindows, openWindow } from './support/browser';

const KEY_TOKENS = [
  '--bg-canvas',
  '--bg-surface',
  '--bg-surface-subtle',
  '--border-hairline',
  '--ink-primary',
  '--ink-muted',
  '--accent',
  '--accent-text',
  '--accent-on',
  '--tape-bg',
  '--tape-ink',
  '--danger',
  '--warn',
];

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchBrowser();
  page = await openWindow(await newWindows(browser), '/', WINDOW_SIZES.main);
});

afterAll(async () => {
  await browser?.close();
});

/** Key colours as the browser resolves them under the given document attributes. */
function keyColours(theme: string | null, appearance: string) {
  return page.evaluate(
    ({ theme, appearance, tokens }) => {
      const root = document.documentElement;
      if (theme === null) root.removeAttribute('data-theme');
      else root.setAttribute('data-theme', theme);
      root.setAttribute('data-appearance', appearance);
      const probe = document.createElement('div');
      document.body.append(probe);
      const resolved = tokens.map((token) => {
        probe.style.color = `var(${token})`;
        return `${token} ${getComputedStyle(probe).color}`;
      });
      probe.remove();
      return resolved;
    },
    { theme, appearance, tokens: KEY_TOKENS },
  );
}

describe('stylesheet', () => {
  it.each([
    ['an unknown theme', 'sepia'],
    ['no theme attribute', null],
  ])('gives %s the light key colours', async (_name, theme) => {
    const light = await keyColours('light', 'light');
    expect(light[0]).toBe('--bg-canvas rgb(246, 245, 241)');
    expect(await keyColours(theme, 'light')).toEqual(light);
  });

  it.each(THEMES.map((theme) => theme.id))('lets the dark appearance change only pure (%s)', async (theme) => {
    const light = await keyColours(theme, 'light');
    const dark = await keyColours(theme, 'dark');
    if (theme === 'pure') {
      expect(dark).not.toEqual(light);
      expect(dark[0]).toBe('--bg-canvas rgb(15, 17, 16)');
    } else {
      expect(dark).toEqual(light);
    }
  });

  it.each([
    ['a narrow tile', 70, '11px'],
    ['a wide tile', 400, '22px'],
  ])('sizes the key figure to %s without overflow', async (_name, width, size) => {
    const measured = await page.evaluate((width) => {
      const tile = document.createElement('div');
      tile.className = 'kpi-tile';
      tile.style.width = `${width}px`;
      const value = document.createElement('span');
      value.className = 'kpi-tile__val';
      value.textContent = '1,284';
      tile.append(value);
      document.body.append(tile);
      const result = {
        fontSize: getComputedStyle(value).fontSize,
        overflows: value.scrollWidth > value.clientWidth || tile.scrollWidth > tile.clientWidth,
      };
      tile.remove();
      return result;
    }, width);
    expect(measured).toEqual({ fontSize: size, overflows: false });
  });

  it.each([
    ['no preference', 'no-preference', 3],
    ['reduced motion', 'reduce', 0.00001],
  ])('with %s an inline animation lasts its expected time', async (_name, reducedMotion, seconds) => {
    await page.emulateMedia({ reducedMotion: reducedMotion as 'reduce' | 'no-preference' });
    const durations = await page.evaluate(() => {
      const bar = document.createElement('div');
      bar.style.animation = 'none 3s linear';
      bar.style.transition = 'width 3s linear';
      document.body.append(bar);
      const style = getComputedStyle(bar);
      const result = [style.animationDuration, style.transitionDuration].map(parseFloat);
      bar.remove();
      return result;
    });
    expect(durations[0]).toBeCloseTo(seconds, 8);
    expect(durations[1]).toBeCloseTo(seconds, 8);
    await page.emulateMedia({ reducedMotion: 'no-preference' });
  });
});
