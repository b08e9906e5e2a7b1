import { ThemeToggle } from '../app/ThemeToggle';
import { isDarkTheme } from '../app/themes';
import { ThemeSelect } from './ThemeSelect';
import { ViewPlaceholder } from './ViewPlaceholder';
import type { StudioViewProps } from './viewProps';

export function StudioView(props: StudioViewProps) {
  const { theme, appearance, onChooseTheme, onToggleTheme, onOpenConcepts } = props;
  return (
    <ViewPlaceholder name="Studio">
      <div className="qv-placeholder__controls">
        <ThemeSelect theme={theme} onChooseTheme={onChooseTheme} />
        <ThemeToggle
          className="btn btn--ghost"
          dark={isDarkTheme(theme, appearance)}
          onToggle={onToggleTheme}
        />
        <button type="button" className="btn btn--primary" onClick={onOpenConcepts}>
          Concepts
        </button>
      </div>
    </ViewPlaceholder>
  );
}
