import { useState, type ReactNode } from 'react';
import * as api from '../../api/commands';
import type { DesktopStatus, OverlayNotificationConfig, RouteAction, ShieldSettingsPatch } from '../../api/types';
import { OPERATING_MODES } from '../../shared/labels';
import { PolicyOptions } from '../../shared/PolicyOptions';
import { THEMES, type ThemeId } from '../../shared/themes';
import { downloadReceipt } from '../../workbench/receiptDownload';
import { splitNames } from './pureModel';
import type { PurePanelProps } from './pureProps';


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

type AlertListKey = 'deliveryMode' | 'position' | 'style' | 'durationMs';
const ALERT_LISTS: ReadonlyArray<{
  key: AlertListKey;
  title: string;
  label: string;
  detail: string | null;
  options: ReadonlyArray<[string, string]>;
}> = [
  {
    key: 'deliveryMode',
    title: 'Delivery channel',
    label: 'Alert delivery channel',
    detail: 'Native Overlay always appears even during macOS Focus Mode; Apple Notification integrates with Notification Center.',
    options: [
      ['native_always', 'Native Overlay (Always visible · ignores Focus Mode)'],
      ['apple_notification', 'Apple Notification Center (Respects Focus Mode)'],
      ['both', 'Both (Native Overlay + Apple Notification)'],
    ],
  },
  {
    key: 'position',
    title: 'Popup position',
    label: 'Popup position',
    detail: 'Choose where the floating popup appears on your display.',
    options: [
      ['center', 'Centered (Default)'],
      ['top_right', 'Top Right'],
      ['top_center', 'Top Center'],
      ['top_left', 'Top Left'],
      ['bottom_right', 'Bottom Right'],
      ['bottom_center', 'Bottom Center'],
      ['bottom_left', 'Bottom Left'],
    ],
  },
  {
    key: 'style',
    title: 'Popup style',
    label: 'Popup style',
    detail: 'Lightbox card, compact pill, large executive banner, or Apple banner style.',
    options: [
      ['lightbox', 'Lightbox (Default)'],
      ['small_banner', 'Small Banner'],
      ['big_banner', 'Big Banner'],
      ['apple_notification', 'Apple Notification Style'],
    ],
  },
  {
    key: 'durationMs',
    title: 'Display duration',
    label: 'Display duration',
    detail: null,
    options: [
      ['2000', '2 seconds'],
      ['3000', '3 seconds (Default)'],
      ['5000', '5 seconds'],
      ['8000', '8 seconds'],
    ],
  },
];

function Row({ title, detail, children }: { title: string; detail?: string | null; children: ReactNode }) {
  return (
    <div className="pure-row">
      <div>
        <strong>{title}</strong>
        {detail && <p className="pure-muted">{detail}</p>}
      </div>
      <div className="pure-actions">{children}</div>
    </div>
  );
}

function Switch({ label, checked, disabled, onFlip }: { label: string; checked: boolean; disabled: boolean; onFlip: () => void }) {
  return (
    <input
      type="checkbox"
      role="switch"
      className="pure-toggle"
      aria-label={label}
      checked={checked}
      disabled={disabled}
      onChange={onFlip}
    />
  );
}

interface SettingsPanelProps extends PurePanelProps {
  onOpenWizard: () => void;
}

export function SettingsPanel(props: SettingsPanelProps) {
  const { status } = props.workbench.state;
  if (!status) return null;
  return <SettingsBody {...props} status={status} />;
}

function SettingsBody({ workbench, adapters, onOpenWizard, status }: SettingsPanelProps & { status: DesktopStatus }) {
  const { savingSettings } = workbench.state;
  const { hostPresent } = workbench;
  const { ops } = workbench;
  const [names, setNames] = useState(() => status.gazetteer.join(', '));
  const [rule, setRule] = useState<{ label: string; pattern: string; action: RouteAction }>({
    label: '',
    pattern: '',
    action: 'pseudonymise',
  });
  const patch = (change: ShieldSettingsPatch) => void adapters.act(() => adapters.patch(change));
  const alerts = status.overlayNotifications;
  const patchAlert = (change: Partial<OverlayNotificationConfig>) => patch({ overlayNotifications: change });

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
    <section className="pure-sheet" aria-label="Settings">
      <h2>Clipboard</h2>
      <Row title="Operating mode">
        <select
          aria-label="Operating mode"
          value={status.operatingMode}
          disabled={savingSettings}
          onChange={(event) => patch({ operatingMode: event.target.value as DesktopStatus['operatingMode'] })}
        >
          {OPERATING_MODES.map((mode) => (
            <option key={mode.value} value={mode.value}>
              {mode.label}
            </option>
          ))}
        </select>
      </Row>
      <Row title="Protection policy">
        <select
          aria-label="Protection policy"
          value={status.policyMode}
          disabled={savingSettings}
          onChange={(event) => patch({ policyMode: event.target.value })}
        >
          {PROTECTION_POLICIES.map((policy) => (
            <option key={policy.value} value={policy.value}>
              {policy.label}
            </option>
          ))}
        </select>
      </Row>
      {SWITCHES.map((entry) => (
        <Row key={entry.key} title={entry.title} detail={entry.detail}>
          <Switch
            label={entry.title}
            checked={status[entry.key]}
            disabled={savingSettings}
            onFlip={() => patch({ [entry.key]: !status[entry.key] })}
          />
        </Row>
      ))}

      <details open>
        <summary>Clipboard Alerts (Lightbox &amp; Notifications)</summary>
        <Row
          title="Show popup on any text change"
          detail="Appears for a few seconds whenever even 1 bit of PII is removed, restored, or blocked."
        >
          <Switch
            label="Show popup on any text change"
            checked={alerts.enabled}
            disabled={savingSettings}
            onFlip={() => patchAlert({ enabled: !alerts.enabled })}
          />
        </Row>
        {ALERT_LISTS.map((list) => (
          <Row key={list.key} title={list.title} detail={list.detail}>
            <select
              aria-label={list.label}
              value={String(alerts[list.key])}
              disabled={savingSettings}
              onChange={(event) => {
                const value = event.target.value;
                patchAlert({ [list.key]: list.key === 'durationMs' ? Number(value) : value });
              }}
            >
              {list.key === 'durationMs' && !list.options.some(([value]) => value === String(alerts.durationMs)) && (
                <option value={String(alerts.durationMs)} disabled>
                  {`${alerts.durationMs / 1000} seconds`}
                </option>
              )}
              {list.options.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </Row>
        ))}
        <Row title="Test alert" detail="Preview the popup with your current position and style.">
          <button type="button" onClick={() => void adapters.act(() => api.previewClipboardAlert('pii_removed'))}>
            Preview PII Removed
          </button>
          <button type="button" onClick={() => void adapters.act(() => api.previewClipboardAlert('pii_restored'))}>
            Preview PII Restored
          </button>
        </Row>
      </details>

      <details>
        <summary>Destination rules</summary>
        {status.rules.map((entry) => (
          <Row key={entry.id} title={entry.label} detail={entry.pattern}>
            <select
              aria-label={`Action for ${entry.label}`}
              value={entry.action}
              onChange={(event) =>
                void adapters.act(async () => {
                  await api.updateDestinationRule(entry.id, event.target.value as RouteAction);
                  await ops.refresh();
                })
              }
            >
              <PolicyOptions />
            </select>
          </Row>
        ))}
        <form
          className="pure-rule-form"
          onSubmit={(event) => {
            event.preventDefault();
            void adapters.act(async () => {
              await api.addDestinationRule({ label: rule.label.trim(), pattern: rule.pattern.trim(), action: rule.action });
              setRule((current) => ({ ...current, label: '', pattern: '' }));
              await ops.refresh();
            });
          }}
        >
          <input
            required
            aria-label="Rule name"
            placeholder="Rule name"
            value={rule.label}
            onChange={(event) => setRule({ ...rule, label: event.target.value })}
          />
          <input
            required
            aria-label="App ID or domain"
            placeholder="App ID or domain"
            value={rule.pattern}
            onChange={(event) => setRule({ ...rule, pattern: event.target.value })}
          />
          <select
            aria-label="Action"
            value={rule.action}
            onChange={(event) => setRule({ ...rule, action: event.target.value as RouteAction })}
          >
            <PolicyOptions />
          </select>
          <button type="submit">Add rule</button>
        </form>
      </details>

      <details>
        <summary>Custom private names</summary>
        <div className="pure-rule-form">
          <input
            className="pure-field"
            aria-label="Names, separated by commas"
            placeholder="Names, separated by commas"
            value={names}
            onChange={(event) => setNames(event.target.value)}
          />
          <button type="button" disabled={savingSettings} onClick={() => patch({ gazetteer: splitNames(names) })}>
            Save names
          </button>
        </div>
      </details>

      <details>
        <summary>Appearance</summary>
        <Row title="Theme" detail="Pure is the default minimal workspace.">
          <select aria-label="Desktop theme" value="pure" onChange={(event) => adapters.selectTheme(event.target.value as ThemeId)}>
            {THEMES.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.label}
              </option>
            ))}
          </select>
        </Row>
      </details>

      <Row title="Setup wizard" detail="Guided 1-click installation and startup for GLiNER2-PII and LFM3.">
        <button type="button" onClick={onOpenWizard}>
          Run Setup Wizard
        </button>
      </Row>
      <Row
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
      </Row>
    </section>
  );
}
