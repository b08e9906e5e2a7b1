// The exposure receipt: made on request, copied with the host, downloaded without it.

import * as api from '../../api/commands';
import { isHostPresent } from '../../bridge/host';
import { downloadReceipt } from '../receiptDownload';
import type { CopyFeedback } from './copyFeedback';
import type { WorkbenchStore } from './store';

export function createReceiptSlice(store: WorkbenchStore, copy: CopyFeedback) {
  return {
    async generateReceipt() {
      try {
        const receipt = await api.exportComplianceReceipt();
        store.update({ receipt, message: 'Generated zero-PII Swiss Exposure Receipt' });
      } catch {
        // Not shown; the placeholder keeps inviting a retry.
      }
    },
    async exportReceipt() {
      const receipt = store.get().receipt;
      if (receipt === '') return;
      if (isHostPresent()) {
        await copy.copyWithFeedback(receipt, 'receipt-copy', 'Copied Swiss Compliance Receipt to clipboard');
        return;
      }
      downloadReceipt(receipt);
    },
  };
}
