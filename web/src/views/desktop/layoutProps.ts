import type { Workbench } from '../../workbench/useWorkbench';
import type { DesktopViewProps } from '../viewProps';

/** What every part of the five-section layout receives: the workbench and the root's inputs. */
export interface LayoutProps extends DesktopViewProps {
  workbench: Workbench;
}
