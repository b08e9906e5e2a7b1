import { useWorkbench } from '../workbench/useWorkbench';
import { FiveSectionLayout } from './desktop/FiveSectionLayout';
import { PureLayout } from './pure/PureLayout';
import type { DesktopViewProps } from './viewProps';

/** The main window: one workbench, drawn by the pure layout or the five-section layout. */
export function DesktopView(props: DesktopViewProps) {
  const workbench = useWorkbench(props.theme, props.appearance);
  if (props.theme !== 'pure') return <FiveSectionLayout {...props} workbench={workbench} />;
  return <PureLayout {...props} workbench={workbench} />;
}
