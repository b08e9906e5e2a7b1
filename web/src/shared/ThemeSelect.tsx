import { useId } from 'react';
import { THEMES, type ThemeId } from './themes';

interface ThemeSelectProps {
  theme: ThemeId;
  onChooseTheme: (theme: ThemeId) => void;
  /** The drop-down's name: shown above it, or only announced when `bare`. */
  label: string;
  /** A toolbar has no room for a visible label. */
  bare?: boolean;
}

/** A drop-down over the theme list. */
export function ThemeSelect({ theme, onChooseTheme, label, bare = false }: ThemeSelectProps) {
  const id = useId();
  const select = (
    <select
      id={id}
      aria-label={bare ? label : undefined}
      value={theme}
      onChange={(event) => onChooseTheme(event.target.value as ThemeId)}
    >
      {THEMES.map((entry) => (
        <option key={entry.id} value={entry.id}>
          {entry.label}
        </option>
      ))}
    </select>
  );
  if (bare) return select;
  return (
    <label htmlFor={id} className="qv-field">
      <span className="eyebrow">{label}</span>
      {select}
    </label>
  );
}
