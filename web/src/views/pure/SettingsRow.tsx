import type { ReactNode } from 'react';

interface SettingsRowProps {
  title: string;
  detail?: string | null;
  children: ReactNode;
}

/** One setting: its title and note on the left, its controls on the right. */
export function SettingsRow({ title, detail, children }: SettingsRowProps) {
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

interface SettingsSwitchProps {
  label: string;
  checked: boolean;
  disabled: boolean;
  onFlip: () => void;
}

export function SettingsSwitch({ label, checked, disabled, onFlip }: SettingsSwitchProps) {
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
