import { DesktopHeader } from './DesktopHeader';
import { DesktopRail } from './DesktopRail';
import { HistorySection } from './HistorySection';
import type { LayoutProps } from './layoutProps';
import { ReceiptSection } from './ReceiptSection';
import { RulesSection } from './RulesSection';
import { ShieldSection } from './ShieldSection';
import { VaultSection } from './VaultSection';
import { pageReadyMark } from '../../shared/pageReady';

const SECTION_VIEWS = {
  shield: ShieldSection,
  history: HistorySection,
  vault: VaultSection,
  rules: RulesSection,
  receipt: ReceiptSection,
} as const;

/** The workbench for every theme but "pure": a rail, a header and the chosen section. */
export function FiveSectionLayout(props: LayoutProps) {
  const { state } = props.workbench;
  const Section = SECTION_VIEWS[state.section];
  return (
    <div
      className="qv-desktop-shell"
      data-rail={state.railCollapsed ? 'collapsed' : 'expanded'}
      {...pageReadyMark(state.status !== null || state.startFailed)}
    >
      <DesktopRail {...props} />
      <div className="qv-desktop-main">
        <DesktopHeader {...props} />
        <main className="qv-desktop-content">
          <Section {...props} />
        </main>
      </div>
    </div>
  );
}
