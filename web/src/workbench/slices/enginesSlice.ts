// The local engines: their commands, and the tier switched on by itself when an engine it waits
// for becomes ready.

import * as api from '../../api/commands';
import { errorText } from '../../api/errorText';
import type { EngineId, LocalEnginesOverview } from '../../api/types';
import * as text from '../workbenchText';
import type { ScanSlice } from './scanSlice';
import type { SettingsSlice } from './settingsSlice';
import type { WorkbenchStore } from './store';

export function createEnginesSlice(store: WorkbenchStore, scans: ScanSlice, settings: SettingsSlice) {
  const { update } = store;
  let phases: text.EnginePhases = { ...text.NO_ENGINE_PHASES };

  // An engine command's refusal is shown as the message and beside that engine's controls.
  const engineCommand = async <T>(id: EngineId, command: () => Promise<T>): Promise<T | null> => {
    update((current) => (current.engineFailure?.id === id ? { engineFailure: null } : {}));
    try {
      return await command();
    } catch (reason) {
      const shown = errorText(reason);
      update({ message: shown, engineFailure: { id, text: shown } });
      return null;
    }
  };

  const afterEngineChange = async (engines: LocalEnginesOverview) => {
    update({ engines });
    try {
      const tierStatus = await api.probeTierEngines();
      update((current) => ({ status: current.status && { ...current.status, tierStatus } }));
    } catch {
      // The probe only refines the status; the engine change itself is already shown.
    }
  };

  return {
    /** Notes the engines' phases from an overview the workbench received by other means. */
    notePhases(engines: LocalEnginesOverview) {
      phases = text.enginePhases(engines);
    },

    async onEngineProgress(overview: LocalEnginesOverview) {
      const before = phases;
      phases = text.enginePhases(overview);
      update({ engines: overview });
      const switchOn = text.engineSwitchOn(before, phases);
      if (!switchOn) return;
      scans.cancelPendingScan();
      const status = await settings.patchSettings(switchOn.patch);
      if (!status) return;
      update({ message: switchOn.message });
      const editor = store.get().editorText;
      if (editor.trim() !== '') await scans.scan(editor, status.policyMode);
    },

    async installEngine(id: EngineId) {
      const engines = await engineCommand(id, () => api.installAndStartEngine(id));
      if (engines) update({ engines, message: text.installMessage(id, engines[text.ENGINE_KEY_BY_ID[id]]) });
    },
    async startEngine(id: EngineId) {
      const engines = await engineCommand(id, () => api.startLocalEngine(id));
      if (engines) update({ engines, message: `Starting ${id} offline on 127.0.0.1...` });
    },
    async stopEngine(id: EngineId) {
      const engines = await engineCommand(id, () => api.stopLocalEngine(id));
      if (!engines) return;
      update({ message: `Stopped ${id} cleanly · RAM released` });
      await afterEngineChange(engines);
    },
    async uninstallEngine(id: EngineId) {
      const engines = await engineCommand(id, () => api.uninstallLocalEngine(id));
      if (!engines) return;
      update({ message: `Uninstalled local ${id} weights cleanly` });
      await afterEngineChange(engines);
    },
    async reprobeEngines() {
      try {
        const [tierStatus, engines] = await Promise.all([api.probeTierEngines(), api.getLocalEnginesStatus()]);
        update((current) => ({
          engines,
          status: current.status && { ...current.status, tierStatus },
          message: text.probeMessage(tierStatus),
        }));
      } catch {
        // Not shown.
      }
    },
  };
}

export type EnginesSlice = ReturnType<typeof createEnginesSlice>;
