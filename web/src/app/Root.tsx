import { ConceptsView } from '../views/pages/ConceptsView';
import { DesktopView } from '../views/DesktopView';
import { HudView } from '../views/hud/HudView';
import { StudioView } from '../views/pages/StudioView';
import { ToastView } from '../views/toast/ToastView';
import { useRootState } from './useRootState';

/** Holds view, concept, theme and appearance, and mounts the one view the address asks for. */
export function Root() {
  const { state, chooseTheme, toggleTheme, chooseConcept, openConcepts, openStudio } =
    useRootState();
  const { view, concept, theme, appearance } = state;
  switch (view) {
    case 'toast':
      return <ToastView />;
    case 'hud':
      return <HudView theme={theme} appearance={appearance} onToggleTheme={toggleTheme} />;
    case 'desktop':
      return (
        <DesktopView
          theme={theme}
          appearance={appearance}
          onChooseTheme={chooseTheme}
          onToggleTheme={toggleTheme}
        />
      );
    case 'studio':
      return (
        <StudioView
          theme={theme}
          appearance={appearance}
          onChooseTheme={chooseTheme}
          onToggleTheme={toggleTheme}
          onOpenConcepts={openConcepts}
        />
      );
    case 'concepts':
      return (
        <ConceptsView
          concept={concept}
          theme={theme}
          appearance={appearance}
          onChooseConcept={chooseConcept}
          onOpenStudio={openStudio}
          onToggleTheme={toggleTheme}
        />
      );
  }
}
