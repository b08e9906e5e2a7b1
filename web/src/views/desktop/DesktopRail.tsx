import type { ComponentType } from 'react';
import type { OperatingMode } from '../../api/types';
import { ThemeToggle } from '../../shared/ThemeToggle';
import { isDarkTheme } from '../../shared/themes';
import type { IconProps } from '../../icons/Icon';
import {
  BrandShieldIcon,
  CommandKeyIcon,
  LayersIcon,
  LockIcon,
  ShieldCheckIcon,
  TerminalIcon,
} from '../../icons/icons';
import type { SectionId } from '../../workbench/workbenchState';
import { shortcutGlyphs } from './desktopModel';
import type { LayoutProps } from './layoutProps';

export interface SectionInfo {
  id: SectionId;
  code: string;
  label: string;
  Icon: ComponentType<IconProps>;
}

export const SECTIONS: readonly SectionInfo[] = [
  { id: 'shield', code: '01', label: 'Clipboard Shield', Icon: ShieldCheckIcon },
  { id: 'history', code: '02', label: 'Clipboard Manager', Icon: CommandKeyIcon },
  { id: 'vault', code: '03', label: 'RAM Vault & Rehydrate', Icon: LockIcon },
  { id: 'rules', code: '04', label: 'App & Domain Rules', Icon: LayersIcon },
  { id: 'receipt', code: '05', label: 'Zero-Egress & Receipt', Icon: TerminalIcon },
];

export function sectionInfo(id: SectionId): SectionInfo {
  return SECTIONS.find((section) => section.id === id) ?? (SECTIONS[0] as SectionInfo);
}

export function DesktopRail({ workbench, theme, appearance, onToggleTheme }: LayoutProps) {
  const { state, ops, hostPresent } = workbench;
  const { status, railCollapsed: collapsed } = state;
  const glyphs = shortcutGlyphs(status);
  const mode: OperatingMode = status?.operatingMode ?? 'clipboard_manager';
  const armed = status?.shieldArmed ?? true;
  const modes: ReadonlyArray<{ value: OperatingMode; title: string; detail: string }> = [
    { value: 'shortcut', title: '1 · Shortcut Shield', detail: `Manual ${glyphs.scrub} / ${glyphs.rehydrate}` },
    { value: 'clipboard_manager', title: '2 · Clipboard Manager', detail: 'Auto-Shield + Quick-Paste HUD' },
    {
      value: 'kel_companion',
      title: '3 · KELDAR Companion',
      detail: status?.keldarDetected ? 'KEL Live · IPC Socket' : 'Local Unix IPC Engine',
    },
  ];

  return (
    <nav className="qv-desktop-rail" aria-label="Quivra Desktop navigation" data-collapsed={collapsed}>
      <div className="qv-desktop-rail__brand">
        {!collapsed && (
          <div className="qv-desktop-rail__identity">
            <BrandShieldIcon size={22} className="qv-desktop-rail__logo" />
            <div>
              <p className="qv-desktop-rail__name">Quivra</p>
              <p className="eyebrow">{hostPresent ? 'DESKTOP · PRIME' : 'DESKTOP PREVIEW'}</p>
            </div>
          </div>
        )}
        <button
          type="button"
          className="qv-desktop-icon-btn"
          aria-label={collapsed ? 'Expand navigation rail' : 'Collapse navigation rail'}
          title={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
          onClick={() => ops.set({ railCollapsed: !collapsed })}
        >
          {collapsed ? '→' : '←'}
        </button>
      </div>

      {!collapsed && (
        <div className="qv-desktop-rail__group">
          <p className="eyebrow">OPERATING MODE</p>
          {modes.map((entry) => (
            <button
              key={entry.value}
              type="button"
              className="qv-desktop-mode"
              aria-pressed={mode === entry.value}
              onClick={() => void ops.setOperatingMode(entry.value)}
            >
              <span className="qv-desktop-mode__title">{entry.title}</span>
              <span className="qv-desktop-mode__detail mono">{entry.detail}</span>
            </button>
          ))}
          <button
            type="button"
            className="qv-desktop-shield"
            data-armed={armed}
            onClick={() => void ops.toggleShield()}
          >
            <ShieldCheckIcon size={16} />
            <span>{armed ? 'Shield Armed' : 'Shield Paused'}</span>
            <span className="kbd">{mode === 'clipboard_manager' ? glyphs.history : glyphs.scrub}</span>
          </button>
        </div>
      )}

      <ul className="qv-desktop-rail__sections">
        {SECTIONS.map(({ id, code, label, Icon }) => {
          const badge = id === 'history' && !collapsed && state.history.length > 0 ? state.history.length : null;
          return (
            <li key={id}>
              <button
                type="button"
                className="qv-desktop-nav"
                aria-current={state.section === id ? 'page' : undefined}
                aria-label={collapsed ? label : undefined}
                title={label}
                onClick={() => ops.selectSection(id)}
              >
                <Icon size={16} />
                {!collapsed && (
                  <>
                    <span className="qv-desktop-nav__code mono">{code}</span>
                    <span className="qv-desktop-nav__label">{label}</span>
                  </>
                )}
                {badge !== null && (
                  <span className="qv-desktop-nav__badge tabular">{badge}</span>
                )}
              </button>
            </li>
          );
        })}
      </ul>

      <div className="qv-desktop-rail__footer">
        {!collapsed && (
          <div className="qv-desktop-rail__facts mono">
            <p>OS: {status?.os || 'local'}</p>
            <p>
              RAM: {status?.vaultSize ?? 0} keys · {state.history.length} clips
            </p>
            <p>Egress: 0 bytes</p>
            <p>v{status?.version || '0.1.6'}</p>
          </div>
        )}
        <ThemeToggle
          className="qv-desktop-icon-btn"
          dark={isDarkTheme(theme, appearance)}
          onToggle={onToggleTheme}
        />
      </div>
    </nav>
  );
}
