// The "Copied" mark a copy button shows for a moment.

import * as api from '../../api/commands';
import type { WorkbenchStore } from './store';

export const COPIED_LABEL_MS = 1600;

export function createCopyFeedback(store: WorkbenchStore) {
  const { update } = store;
  let copyTimer: ReturnType<typeof setTimeout> | null = null;

  const markCopied = (key: string) => {
    if (copyTimer !== null) clearTimeout(copyTimer);
    update({ copiedKey: key });
    copyTimer = setTimeout(() => {
      copyTimer = null;
      if (store.get().copiedKey === key) update({ copiedKey: null });
    }, COPIED_LABEL_MS);
  };

  return {
    markCopied,
    async copyWithFeedback(value: string, key: string, message: string) {
      try {
        await api.copyTextLocal(value);
      } catch {
        return;
      }
      markCopied(key);
      update({ message });
    },
    stop() {
      if (copyTimer !== null) clearTimeout(copyTimer);
      copyTimer = null;
    },
  };
}

export type CopyFeedback = ReturnType<typeof createCopyFeedback>;
