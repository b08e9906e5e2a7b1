// The session vault: local rehydration of a reply, and the two-step shred.

import * as api from '../../api/commands';
import { errorText } from '../../api/errorText';
import type { ScanSlice } from './scanSlice';
import type { WorkbenchStore } from './store';

export function createVaultSlice(store: WorkbenchStore, scans: ScanSlice, refresh: () => Promise<void>) {
  const { update, showFailure } = store;
  return {
    async rehydrateLocally() {
      update({ restoreError: null });
      try {
        const result = await api.rehydrateText(store.get().replyText);
        update({
          restoreResult: {
            text: result.text,
            restoredCount: result.restoredCount,
            withheldInLinks: result.withheldInLinks,
            refusedShredded: result.refusedShredded,
          },
        });
      } catch (reason) {
        // An earlier result beside the error would read as the answer to this reply.
        const shown = errorText(reason);
        update({ restoreResult: null, restoreError: shown, message: shown });
        return;
      }
      await refresh();
    },

    async shred() {
      const state = store.get();
      if (state.status?.vaultShredded) {
        let status;
        try {
          status = await api.resetVault();
        } catch (reason) {
          showFailure(reason);
          return;
        }
        update({ status, vault: [], history: [], shredArmed: false });
        if ((await scans.scan(store.get().editorText, status.policyMode)) !== 'failed') {
          update({ message: 'Fresh ephemeral RAM SessionVault allocated' });
        }
        return;
      }
      if (!state.shredArmed) {
        update({ shredArmed: true });
        return;
      }
      let status;
      try {
        status = await api.shredVault();
      } catch (reason) {
        // A shred that did not happen must never look as if it had.
        showFailure(reason);
        return;
      }
      // Nothing started before the shred may bring its text back afterwards.
      scans.cancelPendingScan();
      scans.invalidateScans();
      update({
        status,
        vault: [],
        history: [],
        editorText: '',
        scanResult: null,
        scanning: false,
        stageLabel: null,
        replyText: '',
        restoreResult: null,
        restoreError: null,
        receipt: '',
        shredArmed: false,
        message: 'RAM SessionVault, Clipboard History & UI buffers zeroized (HTTP 410 Gone)',
      });
    },
  };
}
