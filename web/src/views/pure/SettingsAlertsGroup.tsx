import * as api from '../../api/commands';
import type { OverlayNotificationConfig } from '../../api/types';
import type { PureAdapters } from './pureAdapters';
import { SettingsRow, SettingsSwitch } from './SettingsRow';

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

interface SettingsAlertsGroupProps {
  adapters: PureAdapters;
  alerts: OverlayNotificationConfig;
  saving: boolean;
  patchAlert: (change: Partial<OverlayNotificationConfig>) => void;
}

export function SettingsAlertsGroup({ adapters, alerts, saving, patchAlert }: SettingsAlertsGroupProps) {
  return (
    <details open>
      <summary>Clipboard Alerts (Lightbox &amp; Notifications)</summary>
      <SettingsRow
        title="Show popup on any text change"
        detail="Appears for a few seconds whenever even 1 bit of PII is removed, restored, or blocked."
      >
        <SettingsSwitch
          label="Show popup on any text change"
          checked={alerts.enabled}
          disabled={saving}
          onFlip={() => patchAlert({ enabled: !alerts.enabled })}
        />
      </SettingsRow>
      {ALERT_LISTS.map((list) => (
        <SettingsRow key={list.key} title={list.title} detail={list.detail}>
          <select
            aria-label={list.label}
            value={String(alerts[list.key])}
            disabled={saving}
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
        </SettingsRow>
      ))}
      <SettingsRow title="Test alert" detail="Preview the popup with your current position and style.">
        <button type="button" onClick={() => void adapters.act(() => api.previewClipboardAlert('pii_removed'))}>
          Preview PII Removed
        </button>
        <button type="button" onClick={() => void adapters.act(() => api.previewClipboardAlert('pii_restored'))}>
          Preview PII Restored
        </button>
      </SettingsRow>
    </details>
  );
}
