// Layout checks made inside a page: what a person would call covered, cut off or out of view.

import type { Locator, Page } from 'playwright-core';

const CONTROLS =
  'a[href], button, input:not([type="hidden"]), select, textarea, summary, [tabindex]:not([tabindex="-1"])';

/**
 * Faults of the page as drawn now: a control in view whose centre belongs to something drawn over
 * it, a control whose label does not fit, text cut off with an ellipsis, and a page wider than the
 * window.
 */
export function layoutFaults(page: Page): Promise<string[]> {
  return page.evaluate((selector) => {
    const faults: string[] = [];
    const name = (element: Element) =>
      `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ''}${
        element.className && typeof element.className === 'string' ? `.${element.className.split(' ')[0]}` : ''
      } "${(element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 40)}"`;
    // The part of an element left visible by the scrolling boxes around it and the window.
    const visiblePart = (element: Element) => {
      let { left, top, right, bottom } = element.getBoundingClientRect();
      for (let box = element.parentElement; box; box = box.parentElement) {
        const style = getComputedStyle(box);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const clip = box.getBoundingClientRect();
        left = Math.max(left, clip.left);
        top = Math.max(top, clip.top);
        right = Math.min(right, clip.right);
        bottom = Math.min(bottom, clip.bottom);
      }
      right = Math.min(right, innerWidth);
      bottom = Math.min(bottom, innerHeight);
      left = Math.max(left, 0);
      top = Math.max(top, 0);
      return right - left >= 2 && bottom - top >= 2 ? { x: (left + right) / 2, y: (top + bottom) / 2 } : null;
    };
    for (const control of document.querySelectorAll(selector)) {
      const style = getComputedStyle(control);
      // The content of a folded group has boxes but is not drawn.
      const folded = control.closest('details:not([open])');
      if (style.visibility === 'hidden' || (folded && control !== folded.querySelector(':scope > summary'))) continue;
      const centre = visiblePart(control);
      if (!centre) continue;
      const hit = document.elementFromPoint(centre.x, centre.y);
      const label = control.id ? document.querySelector(`label[for="${control.id}"]`) : null;
      if (hit && !control.contains(hit) && !(label && label.contains(hit))) {
        faults.push(`${name(control)} is covered by ${name(hit)}`);
      }
      if (control.tagName === 'BUTTON' && control.scrollWidth > control.clientWidth + 1) {
        faults.push(`${name(control)} does not fit its label`);
      }
    }
    for (const element of document.querySelectorAll('body *')) {
      if (getComputedStyle(element).textOverflow === 'ellipsis' && element.scrollWidth > element.clientWidth + 1) {
        faults.push(`${name(element)} is cut off`);
      }
    }
    if (document.documentElement.scrollWidth > innerWidth) faults.push('the page is wider than the window');
    return faults;
  }, CONTROLS);
}

/** How much of the element's height the window shows without scrolling, in pixels. */
export async function heightInView(element: Locator): Promise<number> {
  return element.evaluate((node) => {
    const box = node.getBoundingClientRect();
    return Math.max(0, Math.min(box.bottom, innerHeight) - Math.max(box.top, 0));
  });
}
