import { ThemeToggle } from '../app/ThemeToggle';
import { isDarkTheme } from '../app/themes';
import { ViewPlaceholder } from './ViewPlaceholder';
import type { HudViewProps } from './viewProps';

export function HudView({ theme, appearance, onToggleTheme }: HudViewProps) {
  return (
    <ViewPlaceholder name="Quick paste">
      <div className="qv-placeholder__controls">
        <ThemeToggle
          className="btn btn--ghost"
          dark={isDarkTheme(theme, appearance)}
          onToggle={onToggleTheme}
        />
      </div>
    </ViewPlaceholder>
  );
}
