// Runs once when the script loads, with or without the host, and again before the preview
// publishes its history to other windows.

import { isHostPresent } from '../bridge/host';
import { previewHistorySnapshot } from '../api/previewEvents';
import type { PreviewRamEntry } from '../api/previewSeam';

export const OLD_PREVIEW_HISTORY_KEY = 'quivra.preview.history.v1';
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

const previewRam: PreviewRam = Object.freeze({
  // The real history lives in the host; the page global must never hand it to another window.
  history: () => (isHostPresent() ? [] : previewHistorySnapshot().map(copyEntry)),
});

export function runPageBookkeeping(): void {
  try {
    globalThis.localStorage?.removeItem(OLD_PREVIEW_HISTORY_KEY);
  } catch {
    // Storage may be disabled; there is nothing to remove then.
  }
  try {
    Object.defineProperty(globalThis, PREVIEW_RAM_GLOBAL, {
      value: previewRam,
      configurable: true,
      enumerable: false,
      writable: false,
    });
  } catch {
    // Another script froze the global; windows then simply share no history.
  }
}
