import type { DesktopStatus, ShieldSettingsPatch } from '../../api/types';
import { OPERATING_MODES } from '../../shared/labels';
import { SettingsRow, SettingsSwitch } from './SettingsRow';

const PROTECTION_POLICIES = [
  { value: 'pseudonymise', label: 'Replace private details' },
  { value: 'fail_closed', label: 'Block sensitive text' },
  { value: 'passthrough', label: 'Passthrough' },
];

type SwitchKey = 'shieldArmed' | 'autoScrubForExternalAi' | 'autoRehydrateOnCopy' | 'enableGeneralise';
const SWITCHES: ReadonlyArray<{ key: SwitchKey; title: string; detail: string }> = [
  { key: 'shieldArmed', title: 'Clipboard shield', detail: 'Apply destination rules when scrubbing the clipboard.' },
  { key: 'autoScrubForExternalAi', title: 'Protect external AI pastes', detail: 'Use protected text when pasting into external AI apps.' },
  { key: 'autoRehydrateOnCopy', title: 'Auto-Rehydrate', detail: 'Restore private values for local work in Obsidian or Word.' },
  { key: 'enableGeneralise', title: 'Generalise amounts and dates', detail: 'Replace precise values with ranges.' },
];

interface SettingsClipboardGroupProps {
  status: DesktopStatus;
  saving: boolean;
  patch: (change: ShieldSettingsPatch) => void;
}

export function SettingsClipboardGroup({ status, saving, patch }: SettingsClipboardGroupProps) {
  return (
    <>
      <h2>Clipboard</h2>
      <SettingsRow title="Operating mode">
        <select
          aria-label="Operating mode"
          value={status.operatingMode}
          disabled={saving}
          onChange={(event) => patch({ operatingMode: event.target.value as DesktopStatus['operatingMode'] })}
        >
          {OPERATING_MODES.map((mode) => (
            <option key={mode.value} value={mode.value}>
              {mode.label}
            </option>
          ))}
        </select>
      </SettingsRow>
      <SettingsRow title="Protection policy">
        <select
          aria-label="Protection policy"
          value={status.policyMode}
          disabled={saving}
          onChange={(event) => patch({ policyMode: event.target.value })}
        >
          {PROTECTION_POLICIES.map((policy) => (
            <option key={policy.value} value={policy.value}>
              {policy.label}
            </option>
          ))}
        </select>
      </SettingsRow>
      {SWITCHES.map((entry) => (
        <SettingsRow key={entry.key} title={entry.title} detail={entry.detail}>
          <SettingsSwitch
            label={entry.title}
            checked={status[entry.key]}
            disabled={saving}
            onFlip={() => patch({ [entry.key]: !status[entry.key] })}
          />
        </SettingsRow>
      ))}
    </>
  );
}
