// The keyboard check every view must pass: Tab through the page; each control is reached, has an
// accessible name and shows the focus outline.

import type { Page } from 'playwright-core';
import { settled } from './browser';

export interface FocusStop {
  probe: string;
  role: string;
  name: string;
  outline: string;
}

export interface KeyboardReport {
  controls: string[];
  stops: FocusStop[];
}

const CONTROLS =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), ' +
  'select:not([disabled]), textarea:not([disabled]), summary, [tabindex]:not([tabindex="-1"])';

async function markControls(page: Page): Promise<string[]> {
  return page.evaluate((selector) => {
    const visible = (element: Element) => {
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      return box.width > 0 && box.height > 0 && style.visibility !== 'hidden';
    };
    return [...document.querySelectorAll(selector)].filter(visible).map((element, index) => {
      element.setAttribute('data-keyboard-probe', String(index));
      return String(index);
    });
  }, CONTROLS);
}

async function focusedStop(page: Page): Promise<FocusStop | null> {
  const state = await page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    const style = getComputedStyle(element);
    return {
      probe: element.getAttribute('data-keyboard-probe') ?? '',
      outline: `${style.outlineStyle} ${style.outlineWidth}`,
    };
  });
  if (!state) return null;
  const snapshot = await page.locator(':focus').ariaSnapshot();
  // A name holding ": " makes the snapshot line a single-quoted YAML scalar, possibly followed by
  // ': "text"' when the text differs from the name; unwrap it first.
  const line = snapshot.split('\n')[0] ?? '';
  const quoted = /^- '((?:[^']|'')*)'(?::.*)?$/.exec(line);
  const first = quoted ? `- ${(quoted[1] ?? '').replace(/''/g, "'")}` : line;
  const match = /^- (\S+?)(?: "((?:[^"\\]|\\.)*)")?(?::| \[|$)/.exec(first);
  return { ...state, role: match?.[1] ?? '', name: match?.[2] ?? '' };
}

/**
 * Tabs once round the page from its start and reports every control and every stop. The page is
 * let come to rest first: a control that an answer enables during the walk would be met unmarked.
 */
export async function tabThrough(page: Page): Promise<KeyboardReport> {
  await settled(page);
  const controls = await markControls(page);
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const stops: FocusStop[] = [];
  for (let press = 0; press < controls.length + 1; press += 1) {
    await page.keyboard.press('Tab');
    const stop = await focusedStop(page);
    if (stop) stops.push(stop);
  }
  return { controls, stops };
}
