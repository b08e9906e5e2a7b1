import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WINDOW_SIZES, launchBrowser, newWindows, openWindow, saveScreenshot } from './support/browser';
import { hostControl, invokeInPage } from './support/hostControl';
import { tabThrough } from './support/keyboard';
import { expectAccessible } from './support/axe';

const IBAN_TEXT = 'Bitte überweisen an CH93 0076 2011 6238 5295 7.';

let browser: Browser;
let windows: BrowserContext;
let main: Page;

beforeAll(async () => {
  browser = await launchBrowser();
  windows = await newWindows(browser);
  main = await openWindow(windows, '/?theme=pure', WINDOW_SIZES.main);
});

afterAll(async () => {
  await browser?.close();
});

const nav = () => main.getByRole('navigation', { name: 'Workspace navigation' });
const dialog = () => main.getByRole('dialog');
const editor = () => main.getByPlaceholder('Paste or type your text here…');

async function appearance(value: 'light' | 'dark') {
  const toggle = main.getByRole('button', { name: /^Switch to (dark|light) mode$/ });
  const now = await main.evaluate(() => document.documentElement.dataset.appearance);
  if (now !== value) await toggle.click();
  await main.waitForFunction((wanted) => document.documentElement.dataset.appearance === wanted, value);
}

async function shootBoth(name: string) {
  for (const value of ['light', 'dark'] as const) {
    await appearance(value);
    await saveScreenshot(main, `pure-${name}-${value}`);
  }
  await appearance('light');
}

describe('pure layout against the host', () => {
  it('opens the wizard on a first load, keeps the focus inside it, and stays closed once skipped', async () => {
    await dialog().getByRole('heading', { name: 'Welcome to Quivra' }).waitFor();
    const report = await tabThrough(main);
    const inside = await dialog().locator('button').count();
    expect(report.stops.length).toBeGreaterThan(0);
    expect(new Set(report.stops.map((stop) => stop.role))).toEqual(new Set(['button']));
    expect(new Set(report.stops.map((stop) => stop.probe)).size).toBe(inside);
    for (const [step, next] of [
      ['1', 'Set up Local AI Engines →'],
      ['2', 'Continue →'],
      ['3', null],
    ] as const) {
      await saveScreenshot(main, `pure-wizard-step${step}-light`);
      await expectAccessible(main);
      if (next) await dialog().getByRole('button', { name: next }).click();
    }
    await dialog().getByRole('button', { name: 'Skip for now' }).click();
    await dialog().waitFor({ state: 'detached' });
    await main.reload();
    await main.getByRole('button', { name: /^Scrub clipboard/ }).waitFor();
    expect(await dialog().count()).toBe(0);
  });

  it('shows the wizard steps in the dark appearance when asked for by address', async () => {
    await appearance('dark');
    await main.goto(new URL('/?theme=pure&wizard=1', main.url()).toString());
    await dialog().waitFor();
    await saveScreenshot(main, 'pure-wizard-step1-dark');
    await expectAccessible(main);
    await dialog().getByRole('button', { name: 'Set up Local AI Engines →' }).click();
    await saveScreenshot(main, 'pure-wizard-step2-dark');
    await expectAccessible(main);
    await dialog().getByRole('button', { name: /^Continue/ }).click();
    await saveScreenshot(main, 'pure-wizard-step3-dark');
    await expectAccessible(main);
    await main.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
  });

  it('follows engine progress events in the wizard', async () => {
    await main.goto(new URL('/?theme=pure&wizard=1', main.url()).toString());
    await dialog().getByRole('button', { name: 'Set up Local AI Engines →' }).click();
    const overview = (await main.evaluate(() =>
      (window as unknown as { __QUIVRA_HOST__: { invoke(c: string): Promise<unknown> } }).__QUIVRA_HOST__.invoke(
        'get_local_engines_status',
      ),
    )) as Record<string, Record<string, unknown>>;
    const installing = { ...overview, gliner2: { ...overview.gliner2, phase: 'installing', progressPct: 3, message: '' } };
    await hostControl(main, { action: 'emit', event: 'quivra://engine-progress', payload: installing });
    await dialog().getByRole('button', { name: 'Installing 8%' }).waitFor();
    await dialog().getByText('Preparing local runtime…').waitFor();
    await dialog().getByRole('button', { name: 'Continue in background →' }).waitFor();
    await hostControl(main, { action: 'emit', event: 'quivra://engine-progress', payload: overview });
    await dialog().getByRole('button', { name: 'Install & Start Both (Recommended)' }).waitFor();
    await main.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
    await main.goto(new URL('/?theme=pure', main.url()).toString());
    await appearance('light');
  });

  it('protects a typed IBAN and switches the pill to Unredacted and back', async () => {
    await shootBoth('shield-empty');
    await editor().fill(IBAN_TEXT);
    const output = main.getByRole('region', { name: 'Output' });
    await output.locator('mark', { hasText: '[IBAN_1]' }).waitFor();
    await main.getByText(/^1 token · \d+\.\d\d ms$/).waitFor();
    await main.getByRole('button', { name: 'Copy Safe' }).waitFor();
    await shootBoth('shield-result');
    await main.getByRole('button', { name: 'Engines' }).click();
    await main.locator('#pure-engines').getByText('GLiNER2-PII').waitFor();
    await saveScreenshot(main, 'pure-shield-engines-light');
    await expectAccessible(main);
    await main.getByRole('button', { name: 'Engines' }).click();
    await main.locator('#pure-engines').waitFor({ state: 'detached' });
    await main.locator('.pure-status').click();
    await main.locator('.pure-status', { hasText: 'Unredacted' }).waitFor();
    await main.getByRole('button', { name: 'Copy Unredacted' }).waitFor();
    await main.locator('.pure-status').click();
    await main.locator('.pure-status', { hasText: 'Protected' }).waitFor();
  });

  it.each(['Shield', 'History', 'Vault', 'Settings'])('section %s passes the keyboard check', async (section) => {
    await nav().getByRole('button', { name: section }).click();
    // Start the Tab walk from the page's top corner rather than from the button just clicked.
    await main.mouse.click(2, 2);
    // Folded groups are unfolded so that every control inside them is walked too.
    await main.evaluate(() => document.querySelectorAll('details').forEach((group) => group.setAttribute('open', '')));
    const report = await tabThrough(main);
    expect(new Set(report.stops.map((stop) => stop.probe))).toEqual(new Set(report.controls));
    for (const stop of report.stops) {
      // A disclosure summary reads as its own text in the accessibility snapshot.
      const control = main.locator(`[data-keyboard-probe="${stop.probe}"]`);
      const name = (await control.evaluate((element) => element.tagName === 'SUMMARY'))
        ? ((await control.textContent()) ?? '')
        : stop.name;
      expect(name, `control ${stop.probe} (${stop.role}) has a name`).not.toBe('');
      expect(stop.outline, `control ${stop.probe} (${stop.role}) shows focus`).toBe('solid 2px');
    }
    await expectAccessible(main);
    if (section !== 'Shield') await shootBoth(section.toLowerCase());
    await nav().getByRole('button', { name: 'Shield' }).click();
  });

  it('shreds in two steps and starts a fresh vault', async () => {
    await nav().getByRole('button', { name: 'Vault' }).click();
    await main.getByRole('button', { name: 'Crypto-Shred' }).click();
    await main.getByRole('button', { name: 'Confirm Crypto-Shred' }).click();
    await main.getByRole('heading', { name: 'Vault erased' }).waitFor();
    await nav().getByRole('button', { name: 'Shield' }).click();
    await main.getByText('Start a fresh vault to continue.').waitFor();
    await shootBoth('shield-blocked');
    await nav().getByRole('button', { name: 'Vault' }).click();
    await main.getByRole('button', { name: 'Start fresh vault' }).click();
    await main.getByRole('heading', { name: 'Session tokens · 0' }).waitFor();
    await nav().getByRole('button', { name: 'Shield' }).click();
  });

  it('heads a scrub of a clipboard the watcher already emptied as a result, not as unredacted', async () => {
    await nav().getByRole('button', { name: 'Settings' }).click();
    await main.getByRole('combobox', { name: 'Protection policy' }).selectOption('fail_closed');
    await main.getByRole('combobox', { name: 'Protection policy' }).and(main.locator(':enabled')).waitFor();
    await hostControl(main, { action: 'set_clipboard_text', text: 'Das Bankgeheimnis gilt.' });
    // The watcher blocks the copy and empties the clipboard on its next look.
    const kinds = async () => ((await invokeInPage(main, 'list_clipboard_history')) as Array<{ kind: string }>).map((entry) => entry.kind);
    await expect.poll(kinds).toContain('blocked');
    await nav().getByRole('button', { name: 'Shield' }).click();
    await main.getByRole('button', { name: /^Scrub clipboard/ }).click();
    const card = main.locator('.pure-clipboard');
    await card.getByText('Clipboard is empty (no plain text to scrub).').waitFor();
    expect(await card.getByRole('heading').innerText()).toBe('Clipboard result');
    await card.getByRole('button', { name: 'Dismiss' }).click();
    await nav().getByRole('button', { name: 'Settings' }).click();
    await main.getByRole('combobox', { name: 'Protection policy' }).selectOption('pseudonymise');
    await nav().getByRole('button', { name: 'Shield' }).click();
  });

  it('shows the host refusal of a too-long reply beside "Restore locally"', async () => {
    await nav().getByRole('button', { name: 'Vault' }).click();
    await main.getByText('Restore a reply').click();
    await main.getByLabel('Reply with tokens').fill('[PERSON_1] '.repeat(48_000));
    await main.getByRole('button', { name: 'Restore locally' }).click();
    const refusal = main.locator('#pure-restore-error');
    await refusal.waitFor();
    expect(await refusal.innerText()).toMatch(/^Fail-closed:/);
    expect(await main.getByRole('button', { name: 'Restore locally' }).getAttribute('aria-describedby')).toBe(
      'pure-restore-error',
    );
    await main.getByLabel('Reply with tokens').fill('');
    await nav().getByRole('button', { name: 'Shield' }).click();
  });

  it('refuses a file above the size limit in a notice that leaves by itself', async () => {
    const chooser = main.waitForEvent('filechooser');
    await main.getByRole('button', { name: 'Open file' }).click();
    await (await chooser).setFiles({ name: 'big.txt', mimeType: 'text/plain', buffer: Buffer.alloc(600_000, 'a') });
    const notice = main.locator('.pure-notice', { hasText: '(586 KB)' });
    await notice.waitFor();
    await notice.waitFor({ state: 'detached', timeout: 8000 });
  });
});
