import * as api from '../../api/commands';
import { downloadReceipt } from '../../workbench/receiptDownload';
import type { PureAdapters } from './pureAdapters';
import { SettingsRow } from './SettingsRow';

interface SettingsActionsProps {
  adapters: PureAdapters;
  hostPresent: boolean;
  onOpenWizard: () => void;
}

/** The one-off actions at the foot of the settings: the setup wizard and the privacy receipt. */
export function SettingsActions({ adapters, hostPresent, onOpenWizard }: SettingsActionsProps) {
  const exportReceipt = () =>
    void adapters.act(async () => {
      const receipt = await api.exportComplianceReceipt();
      if (hostPresent) {
        await api.copyTextLocal(receipt);
        adapters.notify('Receipt copied as Markdown.');
        return;
      }
      downloadReceipt(receipt);
    });

  return (
    <>
      <SettingsRow title="Setup wizard" detail="Guided 1-click installation and startup for GLiNER2-PII and LFM3.">
        <button type="button" onClick={onOpenWizard}>
          Run Setup Wizard
        </button>
      </SettingsRow>
      <SettingsRow
        title="Privacy receipt"
        detail={
          hostPresent
            ? 'Export session totals and settings to the clipboard as Markdown.'
            : 'Session totals and protection settings, without private values.'
        }
      >
        <button type="button" onClick={exportReceipt}>
          Export Receipt
        </button>
      </SettingsRow>
    </>
  );
}
