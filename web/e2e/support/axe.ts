// Accessibility rules of axe-core, run inside a page. Violations of moderate impact or worse fail
// a check; minor ones (best-practice hints) are left to review.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const FAILING = ['moderate', 'serious', 'critical'];

export interface AxeFinding {
  rule: string;
  impact: string;
  help: string;
  targets: string[];
}

/** Every violation of moderate impact or worse on the page as it is now. */
export async function axeFindings(page: Page): Promise<AxeFinding[]> {
  // Evaluated through the browser's debugging channel, so the page's own script policy does not
  // apply and records no violation.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const found = await page.evaluate(async () => {
    const { axe } = window as unknown as { axe: typeof import('axe-core') };
    const results = await axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((violation) => ({
      rule: violation.id,
      impact: violation.impact ?? 'unknown',
      help: violation.help,
      targets: violation.nodes.map((node) => node.target.map(String).join(' ')),
    }));
  });
  return found.filter((finding) => FAILING.includes(finding.impact));
}

/** Fails the check with every finding, each naming its rule and where it was found. */
export async function expectAccessible(page: Page, where = page.url()): Promise<void> {
  expect(await axeFindings(page), `accessibility of ${where}`).toEqual([]);
}
