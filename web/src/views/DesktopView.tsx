import { pasteKeyLabel } from '../app/platform';
import { ThemeToggle } from '../app/ThemeToggle';
import { isDarkTheme } from '../app/themes';
import { useWorkbench } from '../workbench/useWorkbench';
import { FiveSectionLayout } from './desktop/FiveSectionLayout';
import { ThemeSelect } from './ThemeSelect';
import { ViewPlaceholder } from './ViewPlaceholder';
import type { DesktopViewProps } from './viewProps';

/** The main window: one workbench, drawn by the pure layout or the five-section layout. */
export function DesktopView(props: DesktopViewProps) {
  const { theme, appearance, onChooseTheme, onToggleTheme } = props;
  const workbench = useWorkbench(theme, appearance);
  if (theme !== 'pure') return <FiveSectionLayout {...props} workbench={workbench} />;

  const { status } = workbench.state;
  return (
    <ViewPlaceholder name="Workbench">
      <p role="status" className="qv-placeholder__status">
        {status ? `Host ${status.os} · ${status.version} · paste with ${pasteKeyLabel(status)}` : ''}
      </p>
      <div className="qv-placeholder__controls">
        <ThemeSelect theme={theme} onChooseTheme={onChooseTheme} />
        <ThemeToggle
          className="btn btn--ghost"
          dark={isDarkTheme(theme, appearance)}
          onToggle={onToggleTheme}
        />
      </div>
    </ViewPlaceholder>
  );
}
