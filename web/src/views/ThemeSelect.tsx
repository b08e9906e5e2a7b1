import { useId } from 'react';
import { THEMES, type ThemeId } from '../app/themes';

interface ThemeSelectProps {
  theme: ThemeId;
  onChooseTheme: (theme: ThemeId) => void;
}

/** A labelled drop-down over the theme list. */
export function ThemeSelect({ theme, onChooseTheme }: ThemeSelectProps) {
  const id = useId();
  return (
    <label htmlFor={id} className="qv-field">
      <span className="eyebrow">Theme</span>
      <select
        id={id}
        value={theme}
        onChange={(event) => onChooseTheme(event.target.value as ThemeId)}
      >
        {THEMES.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.label}
          </option>
        ))}
      </select>
    </label>
  );
}
