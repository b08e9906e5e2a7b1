import { BrandShieldIcon } from '../../icons/icons';
import { ThemeToggle } from '../../shared/ThemeToggle';
import type { TargetTreatment } from './hudModel';

interface HudHeaderProps {
  pure: boolean;
  treatment: TargetTreatment;
  /** Without the host there is no real target, so the demo offers to switch it. */
  canSwitchApp: boolean;
  dark: boolean;
  onSwitchApp: () => void;
  onToggleTheme: () => void;
  onClose: () => void;
}

export function HudHeader({ pure, treatment, canSwitchApp, dark, onSwitchApp, onToggleTheme, onClose }: HudHeaderProps) {
  return (
    <header className="qv-hud-header">
      <div className="qv-hud-header__left">
        <BrandShieldIcon size={15} className="qv-hud-brand" />
        <h1 className="qv-hud-title">{pure ? 'Quick Paste' : 'QUIVRA HUD'}</h1>
        <span className="qv-hud-badge qv-hud-target" data-tone={treatment.tone} title={treatment.badge}>
          {treatment.badge}
        </span>
      </div>
      <div className="qv-hud-header__right">
        {canSwitchApp && (
          <button
            type="button"
            className="qv-hud-button"
            title="Simulate switching target application"
            onClick={onSwitchApp}
          >
            Switch App
          </button>
        )}
        <ThemeToggle className="qv-hud-button qv-hud-button--icon" iconSize={13} dark={dark} onToggle={onToggleTheme} />
        <button type="button" className="qv-hud-button" aria-label="Esc — Close Quick-Paste HUD" onClick={onClose}>
          Esc
        </button>
      </div>
    </header>
  );
}
