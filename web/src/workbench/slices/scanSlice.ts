// Scans of the editor text. A scan answer counts only while no newer scan or file read has started.

import * as api from '../../api/commands';
import { errorText } from '../../api/errorText';
import type { PolicyId } from '../../api/types';
import { findPreset } from '../../shared/samplePresets';
import { readFileText } from '../readFileText';
import * as text from '../workbenchText';
import type { WorkbenchStore } from './store';

export const TYPING_DELAY_MS = 90;

/** What a scan ended with: its answer shown, its error shown, or dropped for a newer one. */
export type ScanOutcome = 'shown' | 'failed' | 'stale';

export function createScanSlice(store: WorkbenchStore) {
  const { update } = store;
  let scanSeq = 0;
  let debounce: ReturnType<typeof setTimeout> | null = null;

  const cancelPendingScan = () => {
    if (debounce !== null) clearTimeout(debounce);
    debounce = null;
  };

  const scan = async (input: string, policy: PolicyId | null = null): Promise<ScanOutcome> => {
    cancelPendingScan();
    const seq = ++scanSeq;
    update({
      scanError: null,
      scanning: true,
      stageLabel: text.scanStageLabel(policy, store.get().status),
    });
    let result;
    try {
      result = await api.sanitizeText(input, policy);
    } catch (reason) {
      if (seq !== scanSeq) return 'stale';
      const shown = errorText(reason);
      update({ scanning: false, stageLabel: null, scanError: shown, message: shown });
      return 'failed';
    }
    if (seq !== scanSeq) return 'stale';
    update((current) => ({
      scanResult: { ...result, workspaceInput: input },
      scanning: false,
      stageLabel: null,
      // The scan already carries what it changed; no further status request is needed.
      status: current.status && {
        ...current.status,
        vaultSize: result.vaultSize,
        vaultShredded: result.vaultShredded,
        counters: result.counters,
        lastTierTrace: result.tierTrace,
      },
    }));
    Promise.all([api.listVaultMetadata(), api.listClipboardHistory()]).then(
      ([vault, history]) => {
        if (seq === scanSeq) update({ vault, history });
      },
      () => {},
    );
    return 'shown';
  };

  return {
    scan,
    cancelPendingScan,
    scanPending: () => debounce !== null,
    /** Drops the answers of every scan and file read started so far. */
    invalidateScans: () => {
      scanSeq += 1;
    },
    rescan: () => scan(store.get().editorText),

    editText(input: string, delayMs = TYPING_DELAY_MS) {
      update({ editorText: input });
      cancelPendingScan();
      debounce = setTimeout(() => {
        debounce = null;
        void scan(input);
      }, delayMs);
    },

    async loadSample(id: string) {
      const preset = findPreset(id);
      if (!preset) return;
      cancelPendingScan();
      update({ selectedPreset: id, fileName: null, editorText: preset.text, replyText: preset.aiReply });
      if ((await scan(preset.text)) !== 'failed') {
        update({ message: `Loaded ${preset.label} (${preset.profile})` });
      }
    },

    async openFile(file: File) {
      cancelPendingScan();
      if (file.size > text.MAX_INPUT_BYTES) {
        update({ message: text.fileTooLargeMessage(file.name, file.size) });
        const editor = store.get().editorText;
        if (store.theme() === 'pure' && editor.trim() !== '') void scan(editor);
        return;
      }
      const seq = ++scanSeq;
      let content;
      try {
        content = await readFileText(file, text.MAX_INPUT_BYTES);
      } catch (reason) {
        if (seq === scanSeq) update({ scanError: errorText(reason) });
        return;
      }
      if (seq !== scanSeq) return;
      update({ fileName: file.name, editorText: content });
      if ((await scan(content)) !== 'failed') {
        update({ message: `Scrubbed ${file.name} locally in RAM · 0 bytes uploaded` });
      }
    },
  };
}

export type ScanSlice = ReturnType<typeof createScanSlice>;
