import { THEMES, type ThemeId } from '../../shared/themes';
import { SettingsRow } from './SettingsRow';

export function SettingsAppearanceGroup({ onSelectTheme }: { onSelectTheme: (theme: ThemeId) => void }) {
  return (
    <details>
      <summary>Appearance</summary>
      <SettingsRow title="Theme" detail="Pure is the default minimal workspace.">
        <select aria-label="Desktop theme" value="pure" onChange={(event) => onSelectTheme(event.target.value as ThemeId)}>
          {THEMES.map((entry) => (
            <option key={entry.id} value={entry.id}>
              {entry.label}
            </option>
          ))}
        </select>
      </SettingsRow>
    </details>
  );
}
