// What the root hands to each view.

import type { ConceptId } from '../shared/router';
import type { Appearance, ThemeId } from '../shared/themes';

export interface ThemeProps {
  theme: ThemeId;
  appearance: Appearance;
  /** The sun/moon control: flips the theme and stores what changed. */
  onToggleTheme: () => void;
}

export type HudViewProps = ThemeProps;

export interface DesktopViewProps extends ThemeProps {
  /** A theme picked from a list: set and stored; the appearance stays. */
  onChooseTheme: (theme: ThemeId) => void;
}

export interface StudioViewProps extends DesktopViewProps {
  /** Opens concept "a" in a new history entry. */
  onOpenConcepts: () => void;
}

export interface ConceptsViewProps extends ThemeProps {
  concept: ConceptId;
  /** Switches concept in place: the address is replaced, not pushed. */
  onChooseConcept: (concept: ConceptId) => void;
  /** The fixed button back to the studio page. */
  onOpenStudio: () => void;
}
