// The shield settings: a patch of the keys given, answered with the whole status.

import type { DesktopStatus } from '../../api/types';
import { modeStatusLabel } from './previewTexts';
import type { CommandTable, SimContext } from './simContext';

export function settingsCommands(ctx: SimContext): Pick<CommandTable, 'set_shield_settings'> {
  const { state, status } = ctx;

  const applySettings = (patch: Record<string, unknown>): DesktopStatus => {
    const flag = (key: string, apply: (value: boolean) => void) => {
      if (typeof patch[key] === 'boolean') apply(patch[key]);
    };
    if (typeof patch.operatingMode === 'string' && patch.operatingMode !== '') state.operatingMode = patch.operatingMode;
    flag('autoScrubForExternalAi', (v) => (state.autoScrubForExternalAi = v));
    flag('autoRehydrateOnCopy', (v) => (state.autoRehydrateOnCopy = v));
    flag('shieldArmed', (v) => (state.shieldArmed = v));
    flag('enableGeneralise', (v) => (state.enableGeneralise = v));
    flag('tier1PrimeEnabled', (v) => (state.tier1 = v));
    flag('tier2GlinerEnabled', (v) => (state.tier2 = v));
    flag('tier3LlmEnabled', (v) => (state.tier3 = v));
    if (typeof patch.policyMode === 'string') state.policyMode = patch.policyMode;
    if (patch.overlayNotifications && typeof patch.overlayNotifications === 'object') {
      state.alerts = { ...state.alerts, ...(patch.overlayNotifications as object) };
    }
    if (typeof patch.tier3Backend === 'string' && patch.tier3Backend !== '') state.tier3Backend = patch.tier3Backend;
    if (typeof patch.tier3OllamaModel === 'string') state.tier3OllamaModel = patch.tier3OllamaModel === '' ? null : patch.tier3OllamaModel;
    if (typeof patch.tier2Port === 'number') state.tier2Port = patch.tier2Port;
    if (Array.isArray(patch.gazetteer)) state.gazetteer = patch.gazetteer as string[];
    state.statusSentence = `${modeStatusLabel(state.operatingMode)} · Shield ${state.shieldArmed ? 'armed' : 'paused'}`;
    return status();
  };

  return {
    set_shield_settings: (args) => applySettings((args.settings ?? {}) as Record<string, unknown>),
  };
}
