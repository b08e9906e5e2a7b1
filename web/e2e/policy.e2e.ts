import { createServer, type Server } from 'node:http';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PAGE_POLICY } from '../pagePolicy';
import { WINDOW_SIZES, launchBrowser, newWindows, openWindow, policyViolations, target } from './support/browser';
import { freePort } from './support/ports';

let browser: Browser;
let page: Page;
let outsider: Server;
let outsiderPort: number;
let outsiderHits = 0;

beforeAll(async () => {
  browser = await launchBrowser();
  page = await openWindow(await newWindows(browser), '/', WINDOW_SIZES.main);
  outsiderPort = await freePort();
  outsider = createServer((_request, response) => {
    outsiderHits += 1;
    response.writeHead(200, { 'Access-Control-Allow-Origin': '*' }).end('reached');
  });
  await new Promise<void>((resolve) => outsider.listen(outsiderPort, '127.0.0.1', resolve));
});

afterAll(async () => {
  await browser?.close();
  await new Promise((resolve) => outsider?.close(resolve));
});

describe('page policy', () => {
  it('is sent with the page', async () => {
    const response = await fetch(new URL('/', target().baseUrl));
    expect(response.headers.get('content-security-policy')).toBe(PAGE_POLICY);
  });

  it('does not run a script element added through the DOM', async () => {
    const ran = await page.evaluate(async () => {
      const script = document.createElement('script');
      script.textContent = 'window.__injectedRan = true;';
      document.body.append(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return (window as unknown as { __injectedRan?: boolean }).__injectedRan ?? false;
    });
    expect(ran).toBe(false);
    expect(await policyViolations(page)).toContainEqual({ directive: 'script-src-elem', blocked: 'inline' });
  });

  it('refuses a connection to another origin on this machine', async () => {
    const outcome = await page.evaluate(async (url) => {
      try {
        await fetch(url);
        return 'reached';
      } catch (reason) {
        return reason instanceof TypeError ? 'refused' : String(reason);
      }
    }, `http://127.0.0.1:${outsiderPort}/probe`);
    expect(outcome).toBe('refused');
    expect(outsiderHits).toBe(0);
    expect(await policyViolations(page)).toContainEqual(
      expect.objectContaining({ directive: 'connect-src' }),
    );
  });
});
