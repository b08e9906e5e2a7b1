import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page, type Request } from 'playwright-core';
import { LINUX_STATUS, recordPolicyViolations } from './fakeHost';
import { installStandInHost } from './standInHost';
import { target } from './target';

export { target };

export const WINDOW_SIZES = {
  main: { width: 1240, height: 820 },
  hud: { width: 560, height: 460 },
  toast: { width: 456, height: 184 },
} as const;

export const SCREENSHOT_DIR =
  process.env.QUIVRA_SCREENSHOT_DIR ??
  fileURLToPath(new URL('../../../build/screenshots/', import.meta.url));

/** Debian's chromium, headless, on a fresh profile that talks to nobody on its own. */
export function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.QUIVRA_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-default-apps',
      '--no-first-run',
    ],
  });
}

// Host commands of one window still unanswered, and who waits for there to be none. Kept per
// window: a command still running when its window closes never reports an end.
interface CommandsInFlight {
  pending: Set<Request>;
  waiting: Array<() => void>;
}
const inFlight = new WeakMap<Page, CommandsInFlight>();

function commandsOf(page: Page): CommandsInFlight {
  let commands = inFlight.get(page);
  if (!commands) {
    commands = { pending: new Set(), waiting: [] };
    inFlight.set(page, commands);
  }
  return commands;
}

function pageOf(request: Request): Page | null {
  try {
    return request.frame().page();
  } catch {
    // A request of no window (a service worker's) has no frame.
    return null;
  }
}

function trackCommands(context: BrowserContext): void {
  context.on('request', (request) => {
    const page = pageOf(request);
    if (page && new URL(request.url()).pathname === '/__bridge/invoke') commandsOf(page).pending.add(request);
  });
  const done = (request: Request) => {
    const page = pageOf(request);
    const commands = page ? inFlight.get(page) : undefined;
    if (!commands?.pending.delete(request) || commands.pending.size > 0) return;
    for (const wake of commands.waiting.splice(0)) wake();
  };
  context.on('requestfinished', done);
  context.on('requestfailed', done);
}

function noCommandsInFlight(commands: CommandsInFlight): Promise<void> {
  if (commands.pending.size === 0) return Promise.resolve();
  return new Promise((resolve) => commands.waiting.push(resolve));
}

/**
 * Returns once the window is at rest: none of its host commands unanswered and the answers drawn.
 * An answer that leads to further commands (a scan fetching the lists) is waited for too.
 */
export async function settled(page: Page): Promise<void> {
  const commands = commandsOf(page);
  do {
    await noCommandsInFlight(commands);
    await page.evaluate(
      () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
    );
  } while (commands.pending.size > 0);
}

/** One browser context is one set of windows sharing page storage, like the desktop's. */
export async function newWindows(browser: Browser): Promise<BrowserContext> {
  const context = await browser.newContext();
  trackCommands(context);
  await context.addInitScript(recordPolicyViolations);
  const current = target();
  if (current.kind === 'test-host') await context.addInitScript({ content: current.bridgeScript });
  else await context.addInitScript(installStandInHost, LINUX_STATUS);
  return context;
}

export async function openWindow(
  context: BrowserContext,
  path: string,
  size: { width: number; height: number },
): Promise<Page> {
  const page = await context.newPage();
  await page.setViewportSize(size);
  await page.goto(new URL(path, target().baseUrl).toString());
  // Mounted; the alert window's content may take no room until it shows an alert.
  await page.locator('#root > *').first().waitFor({ state: 'attached' });
  return page;
}

export async function policyViolations(page: Page): Promise<Array<{ directive: string; blocked: string }>> {
  return page.evaluate(() => (window as unknown as { __policyViolations: [] }).__policyViolations);
}

/** Saves the viewport as `name`.png and returns the picture. */
export async function saveScreenshot(page: Page, name: string, transparent = false): Promise<Buffer> {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  return page.screenshot({ path: join(SCREENSHOT_DIR, `${name}.png`), omitBackground: transparent });
}
