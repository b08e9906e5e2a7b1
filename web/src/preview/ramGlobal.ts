// The page global through which a window opened by this one (the quick-paste window) reads the
// preview history: windows of one browser share no memory otherwise.

import type { PreviewRamEntry } from '../api/previewSeam';
import { isHostPresent } from '../bridge/host';

export const PREVIEW_RAM_GLOBAL = '__QUIVRA_PREVIEW_RAM__';

export interface PreviewRam {
  /** A copy of the preview history; always empty inside the desktop windows. */
  history(): PreviewRamEntry[];
}

function copyEntry(entry: PreviewRamEntry): PreviewRamEntry {
  return {
    realText: entry.realText,
    record: { ...entry.record, detectedKinds: [...entry.record.detectedKinds] },
  };
}

/** Places (or refreshes) the global over the given history. */
export function installPreviewRam(snapshot: () => PreviewRamEntry[]): void {
  const ram: PreviewRam = Object.freeze({
    // The real history lives in the host; the page global must never hand it to another window.
    history: () => (isHostPresent() ? [] : snapshot().map(copyEntry)),
  });
  try {
    Object.defineProperty(globalThis, PREVIEW_RAM_GLOBAL, {
      value: ram,
      configurable: true,
      enumerable: false,
      writable: false,
    });
  } catch {
    // Another script froze the global; windows then simply share no history.
  }
}

/** The history the opener window's global hands out, or null when it has none. */
export function openerRamHistory(opener: unknown): unknown {
  const ram = (opener as Record<string, { history?: () => unknown } | undefined> | null | undefined)?.[
    PREVIEW_RAM_GLOBAL
  ];
  return typeof ram?.history === 'function' ? ram.history() : null;
}
