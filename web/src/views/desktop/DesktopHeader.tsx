import type { PolicyId } from '../../api/types';
import { RestoreArrowIcon, ShieldCheckIcon } from '../../icons/icons';
import { ThemeSelect } from '../../shared/ThemeSelect';
import { shortcutGlyphs } from './desktopModel';
import { sectionInfo } from './DesktopRail';
import type { LayoutProps } from './layoutProps';

const HEADER_POLICIES: ReadonlyArray<{ value: PolicyId; label: string }> = [
  { value: 'pseudonymise', label: 'Pseudonymise (Standard)' },
  { value: 'fail_closed', label: 'Fail-Closed (Art. 321 / 47)' },
  { value: 'passthrough', label: 'Passthrough (Bypass)' },
];

export function DesktopHeader({ workbench, theme, onChooseTheme }: LayoutProps) {
  const { state, ops } = workbench;
  const { status } = state;
  const section = sectionInfo(state.section);
  const glyphs = shortcutGlyphs(status);
  const line = state.message || status?.lastEventSummary || 'Ready';

  return (
    <header className="qv-desktop-header">
      <div className="qv-desktop-header__text">
        <h1 className="qv-desktop-header__title">
          {section.code} · {section.label.toUpperCase()}
        </h1>
        <p className="qv-desktop-header__line" role="status">
          {line}
        </p>
      </div>
      <div className="qv-desktop-header__controls">
        <ThemeSelect label="Quivra Theme" bare theme={theme} onChooseTheme={onChooseTheme} />
        <select
          aria-label="Global Quivra Policy Mode"
          value={status?.policyMode ?? 'pseudonymise'}
          onChange={(event) => void ops.setPolicy(event.target.value as PolicyId)}
        >
          {HEADER_POLICIES.map((policy) => (
            <option key={policy.value} value={policy.value}>
              {policy.label}
            </option>
          ))}
        </select>
        <button type="button" className="btn btn--primary" onClick={() => void ops.scrubClipboard()}>
          <ShieldCheckIcon size={15} />
          Scrub Clipboard ({glyphs.scrub})
        </button>
        <button type="button" className="btn" onClick={() => void ops.rehydrateClipboard()}>
          <RestoreArrowIcon size={15} />
          Rehydrate ({glyphs.rehydrate})
        </button>
      </div>
    </header>
  );
}
