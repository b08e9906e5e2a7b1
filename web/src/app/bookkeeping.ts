// Runs once when the script loads, with or without the host.

import { publishPreviewRam } from '../preview';

export const OLD_PREVIEW_HISTORY_KEY = 'quivra.preview.history.v1';

export function runPageBookkeeping(): void {
  try {
    globalThis.localStorage?.removeItem(OLD_PREVIEW_HISTORY_KEY);
  } catch {
    // Storage may be disabled; there is nothing to remove then.
  }
  publishPreviewRam();
}
