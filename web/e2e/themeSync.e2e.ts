import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WINDOW_SIZES, launchBrowser, newWindows, openWindow } from './support/browser';

let browser: Browser;
let windows: BrowserContext;
let main: Page;
let hud: Page;

beforeAll(async () => {
  browser = await launchBrowser();
  windows = await newWindows(browser);
  await windows.addInitScript(() => localStorage.setItem('quivra-onboarding-completed-v1', '1'));
  main = await openWindow(windows, '/', WINDOW_SIZES.main);
  hud = await openWindow(windows, '/?mode=hud', WINDOW_SIZES.hud);
});

afterAll(async () => {
  await browser?.close();
});

const themeOf = (page: Page) => page.evaluate(() => document.documentElement.dataset.theme);

describe('windows in step', () => {
  it('carries a theme chosen in the workbench to the HUD', async () => {
    await main.getByRole('navigation', { name: 'Workspace navigation' }).getByRole('button', { name: 'Settings' }).click();
    await main.getByText('Appearance', { exact: true }).click();
    await main.getByLabel('Desktop theme').selectOption('obsidian-minimal');
    await hud.waitForFunction(() => document.documentElement.dataset.theme === 'obsidian-minimal');
    expect(await themeOf(main)).toBe('obsidian-minimal');
  });

  it('carries the HUD toggle back to the workbench', async () => {
    await hud.getByRole('button', { name: 'Switch to light mode' }).click();
    await main.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    expect(await main.evaluate(() => document.documentElement.dataset.appearance)).toBe('light');
  });

  it('ignores an unknown theme id written by another window', async () => {
    await main.evaluate(() => localStorage.setItem('quivra-theme-mode', 'sepia'));
    await main.evaluate(() => localStorage.setItem('quivra-pure-appearance', 'dark'));
    // The appearance write arrives after the theme write, so once it is seen the theme was too.
    await hud.waitForFunction(() => document.documentElement.dataset.appearance === 'dark');
    expect(await themeOf(hud)).toBe('light');
  });
});
