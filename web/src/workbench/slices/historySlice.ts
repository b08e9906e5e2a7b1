// The clipboard and its history: scrub and rehydrate the clipboard, copy, pin and delete entries,
// and the quick-paste window.

import * as api from '../../api/commands';
import { FIRST_PRESET, findPreset } from '../../shared/samplePresets';
import type { CopyFeedback } from './copyFeedback';
import type { WorkbenchStore } from './store';

export function createHistorySlice(store: WorkbenchStore, refresh: () => Promise<void>, copy: CopyFeedback) {
  const { update, showFailure } = store;
  return {
    async scrubClipboard() {
      let response;
      try {
        response = await api.sanitizeClipboardNow();
      } catch (reason) {
        showFailure(reason);
        return;
      }
      update((current) => ({
        scanResult:
          response.sanitizedPreview && current.scanResult
            ? {
                ...current.scanResult,
                sanitizedText: response.sanitizedPreview,
                blocked: response.blocked,
                workspaceInput: null,
              }
            : current.scanResult,
        message: response.summary,
      }));
      await refresh();
    },
    async rehydrateClipboard() {
      try {
        const response = await api.rehydrateClipboardNow();
        update({ message: response.summary });
      } catch (reason) {
        showFailure(reason);
        return;
      }
      await refresh();
    },
    async copyHistoryEntry(id: string, safeTwin: boolean) {
      try {
        const message = await api.copyHistoryEntry(id, safeTwin);
        copy.markCopied(`${id}-${safeTwin ? 'safe' : 'real'}`);
        update({ message });
      } catch (reason) {
        showFailure(reason);
      }
    },
    async testAiCopy() {
      const preset = findPreset(store.get().selectedPreset) ?? FIRST_PRESET;
      try {
        const entry = await api.simulateAiCopyRehydrate(preset.aiReply);
        update({
          message:
            `Auto-rehydrated ${entry.restoredCount} token(s) on ChatGPT copy ` +
            `(LinkCtx withheld ${entry.withheldLinks}) — clipboard ready for Word`,
        });
      } catch (reason) {
        showFailure(reason);
        return;
      }
      await refresh();
    },
    async clearHistory() {
      try {
        const status = await api.clearClipboardHistory();
        update({ status, history: [], message: 'Clipboard History zeroized in RAM' });
      } catch {
        // Not shown.
      }
    },
    async togglePin(id: string) {
      try {
        update({ history: await api.togglePinHistory(id) });
      } catch {
        // Not shown.
      }
    },
    async deleteEntry(id: string) {
      try {
        update({ history: await api.deleteHistoryEntry(id) });
      } catch {
        // Not shown.
      }
    },
    async openQuickPaste() {
      try {
        await api.openQuickPasteHud({ theme: store.theme(), appearance: store.appearance() });
      } catch {
        // Not shown.
      }
    },
  };
}
