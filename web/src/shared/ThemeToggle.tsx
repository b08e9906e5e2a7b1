import { MoonIcon, SunIcon } from '../icons/icons';

export interface ThemeToggleProps {
  dark: boolean;
  onToggle: () => void;
  className?: string;
  iconSize?: number;
}

/** The sun/moon control: the sun while the theme is dark, the moon otherwise. */
export function ThemeToggle({ dark, onToggle, className, iconSize }: ThemeToggleProps) {
  return (
    <button
      type="button"
      className={className}
      aria-pressed={dark}
      aria-label={dark ? 'Switch to light mode' : 'Switch to dark mode'}
      title={dark ? 'Light mode' : 'Dark mode'}
      onClick={onToggle}
    >
      {dark ? <SunIcon size={iconSize} /> : <MoonIcon size={iconSize} />}
    </button>
  );
}
