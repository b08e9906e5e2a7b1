// Shield settings and destination rules. A settings change answers with the new status, which
// replaces the held one; the editor text is scanned again where the change alters its result.

import * as api from '../../api/commands';
import type { DesktopStatus, OperatingMode, PolicyId, RouteAction, ShieldSettingsPatch } from '../../api/types';
import * as text from '../workbenchText';
import type { ScanSlice } from './scanSlice';
import type { WorkbenchStore } from './store';

export function createSettingsSlice(store: WorkbenchStore, scans: ScanSlice) {
  const { update } = store;

  /** Sends a settings change; the returned status replaces the held one. Failures show nothing. */
  const patchSettings = async (patch: ShieldSettingsPatch): Promise<DesktopStatus | null> => {
    try {
      const status = await api.setShieldSettings(patch);
      update({ status });
      return status;
    } catch {
      return null;
    }
  };

  const patchThenScan = async (patch: ShieldSettingsPatch, message?: (status: DesktopStatus) => string) => {
    const status = await patchSettings(patch);
    if (!status) return;
    if (message) update({ message: message(status) });
    await scans.scan(store.get().editorText, status.policyMode);
  };

  const patchWithMessage = async (patch: ShieldSettingsPatch, message: (status: DesktopStatus) => string) => {
    const status = await patchSettings(patch);
    if (status) update({ message: message(status) });
  };

  return {
    patchSettings,
    setOperatingMode: (mode: OperatingMode) =>
      patchWithMessage({ operatingMode: mode }, () => text.operatingModeMessage(mode)),
    setExternalAiGuard: (on: boolean) =>
      patchWithMessage({ autoScrubForExternalAi: on }, () => text.externalAiGuardMessage(on)),
    setAutoRehydrate: (on: boolean) =>
      patchWithMessage({ autoRehydrateOnCopy: on }, () => text.autoRehydrateMessage(on)),
    async toggleShield() {
      const status = store.get().status;
      if (!status) return;
      await patchWithMessage({ shieldArmed: !status.shieldArmed }, (next) => text.shieldMessage(next.shieldArmed));
    },
    async setPolicy(policy: PolicyId) {
      const status = await patchSettings({ policyMode: policy });
      if (!status) return;
      if ((await scans.scan(store.get().editorText, policy)) !== 'failed') {
        update({ message: `Policy switched to ${policy}` });
      }
    },
    setGeneralise: (on: boolean) => patchThenScan({ enableGeneralise: on }),
    setTier1: (on: boolean) => patchThenScan({ tier1PrimeEnabled: on }, () => text.tier1Message(on)),
    setAllTiers: (on: boolean) =>
      patchThenScan(
        { tier1PrimeEnabled: on, tier2GlinerEnabled: on, tier3LlmEnabled: on },
        () => text.allTiersMessage(on),
      ),
    setTier2: (on: boolean) =>
      patchThenScan({ tier2GlinerEnabled: on }, (status) => text.tier2Message(on, status)),
    setTier3: (on: boolean) =>
      patchThenScan({ tier3LlmEnabled: on }, (status) => text.tier3Message(on, status)),
    async setTier3Backend(backend: string) {
      const status = await patchSettings({ tier3Backend: backend });
      if (!status) return;
      update({ message: `Tier 3 Local Backend: ${status.tierStatus.tier3ActiveLabel}` });
      if (status.tiers.tier3LlmEnabled) await scans.scan(store.get().editorText, status.policyMode);
    },
    async setOllamaModel(model: string) {
      const status = await patchSettings({ tier3Backend: 'ollama', tier3OllamaModel: model });
      if (!status) return;
      update({ message: `Ollama model set to ${model || 'auto'}` });
      if (status.tiers.tier3LlmEnabled) await scans.scan(store.get().editorText, status.policyMode);
    },
    async applyGazetteer() {
      const terms = text.gazetteerTerms(store.get().gazetteerField);
      await patchThenScan({ gazetteer: terms }, () => `Updated L3 gazetteer (${terms.length} entries)`);
    },

    async updateRule(id: string, action: RouteAction) {
      try {
        const rules = await api.updateDestinationRule(id, action);
        update((current) => ({
          status: current.status && { ...current.status, rules },
          message: `Updated destination policy (${text.POLICY_LABELS[action]})`,
        }));
      } catch {
        // Not shown.
      }
    },
    async addRule() {
      const { label, pattern, action } = store.get().newRule;
      if (label.trim() === '' || pattern.trim() === '') return;
      try {
        const rules = await api.addDestinationRule({ label, pattern, action });
        update((current) => ({
          status: current.status && { ...current.status, rules },
          newRule: { ...current.newRule, label: '', pattern: '' },
          message: `Added rule for ${label.trim()}`,
        }));
      } catch (reason) {
        store.showFailure(reason);
      }
    },
  };
}

export type SettingsSlice = ReturnType<typeof createSettingsSlice>;
