import type { DesktopStatus, OverlayNotificationConfig, ShieldSettingsPatch } from '../../api/types';
import type { PurePanelProps } from './pureProps';
import { SettingsActions } from './SettingsActions';
import { SettingsAlertsGroup } from './SettingsAlertsGroup';
import { SettingsAppearanceGroup } from './SettingsAppearanceGroup';
import { SettingsClipboardGroup } from './SettingsClipboardGroup';
import { SettingsNamesGroup } from './SettingsNamesGroup';
import { SettingsRulesGroup } from './SettingsRulesGroup';

interface SettingsPanelProps extends PurePanelProps {
  onOpenWizard: () => void;
}

export function SettingsPanel(props: SettingsPanelProps) {
  const { status } = props.workbench.state;
  if (!status) return null;
  return <SettingsBody {...props} status={status} />;
}

function SettingsBody({ workbench, adapters, onOpenWizard, status }: SettingsPanelProps & { status: DesktopStatus }) {
  const { savingSettings } = workbench.state;
  const { hostPresent, ops } = workbench;
  const patch = (change: ShieldSettingsPatch) => void adapters.act(() => adapters.patch(change));
  const patchAlert = (change: Partial<OverlayNotificationConfig>) => patch({ overlayNotifications: change });

  return (
    <section className="pure-sheet" aria-label="Settings">
      <SettingsClipboardGroup status={status} saving={savingSettings} patch={patch} />
      <SettingsAlertsGroup
        adapters={adapters}
        alerts={status.overlayNotifications}
        saving={savingSettings}
        patchAlert={patchAlert}
      />
      <SettingsRulesGroup adapters={adapters} rules={status.rules} refresh={() => ops.refresh()} />
      <SettingsNamesGroup saved={status.gazetteer} saving={savingSettings} patch={patch} />
      <SettingsAppearanceGroup onSelectTheme={(theme) => adapters.selectTheme(theme)} />
      <SettingsActions adapters={adapters} hostPresent={hostPresent} onOpenWizard={onOpenWizard} />
    </section>
  );
}
