import type { Workbench } from '../../workbench/useWorkbench';
import type { PureAdapters } from './pureAdapters';
import type { PureFlags, TierSet } from './pureModel';

/** What every panel of the pure layout receives. */
export interface PurePanelProps {
  workbench: Workbench;
  adapters: PureAdapters;
  flags: PureFlags;
  stale: boolean;
}

export interface ShieldPanelProps extends PurePanelProps {
  remembered: TierSet;
  enginesOpen: boolean;
  onToggleEngines: () => void;
  /** Opens the engines panel (never closes it) and asks for it to be scrolled into view. */
  onShowEngines: () => void;
}
