// The workbench's one-line messages and labels, derived from what the host returned.

import type {
  DesktopStatus,
  EngineId,
  EngineUnitStatus,
  LocalEnginesOverview,
  OperatingMode,
  PolicyId,
  TierRuntimeStatus,
} from '../api/types';

export const MAX_INPUT_BYTES = 512 * 1024;

export const ENGINE_KEYS = ['gliner2', 'lfm3Mlx', 'ollamaLfm3'] as const;
export type EngineKey = (typeof ENGINE_KEYS)[number];

export const ENGINE_KEY_BY_ID: Record<EngineId, EngineKey> = {
  gliner2: 'gliner2',
  lfm3_mlx: 'lfm3Mlx',
  ollama_lfm3: 'ollamaLfm3',
};

export const POLICY_LABELS: Record<PolicyId, string> = {
  passthrough: 'Passthrough (0 ms)',
  pseudonymise: 'Pseudonymise + Vault',
  ocr_mask: 'Text + Screenshot OCR',
  fail_closed: 'Fail-Closed (Art. 321 / 47)',
};

export function operatingModeMessage(mode: OperatingMode): string {
  if (mode === 'shortcut') return 'Mode 1 Active: Shortcut-Only On-Demand Shield (0 background polling)';
  if (mode === 'kel_companion') {
    return 'Mode 3 Active: KELDAR Companion Engine (Local Unix IPC · 0 duplicate polling)';
  }
  return 'Mode 2 Active: SOTA Auto-Shield Clipboard Manager + Floating Quick-Paste HUD';
}

export function externalAiGuardMessage(on: boolean): string {
  return on
    ? 'Outbound External-AI Guard enabled (raw PII never pasted to ChatGPT)'
    : 'Outbound External-AI auto-swap paused';
}

export function autoRehydrateMessage(on: boolean): string {
  return on
    ? 'Auto-Rehydrate on AI Copy enabled (copy ChatGPT reply -> enriched real data in clipboard)'
    : 'Auto-Rehydrate on AI Copy paused (use manual shortcut instead)';
}

export function shieldMessage(armed: boolean): string {
  return armed ? 'Clipboard Shield armed' : 'Clipboard Shield paused';
}

export function tier1Message(on: boolean): string {
  return on
    ? 'Tier 1 Enabled · Prime Deterministic Core active'
    : 'Tier 1 Disabled · Running remaining active tiers only';
}

export function allTiersMessage(on: boolean): string {
  return on
    ? 'All 3 PII detection tiers enabled (Tier 1 + Tier 2 + Tier 3)'
    : 'All PII detection tiers disabled · Unredacted passthrough active';
}

export function tier2Message(on: boolean, status: DesktopStatus): string {
  return on
    ? `Tier 2 Enabled · ${status.tierStatus.tier2ActiveLabel}`
    : 'Tier 2 Disabled · Running Tier 1 Prime Core';
}

export function tier3Message(on: boolean, status: DesktopStatus): string {
  return on ? `Tier 3 Enabled · ${status.tierStatus.tier3ActiveLabel}` : 'Tier 3 Local Semantic LLM Disabled';
}

/** The custom-terms field as the list the host stores: split at commas, trimmed, no blanks. */
export function gazetteerTerms(field: string): string[] {
  return field
    .split(',')
    .map((term) => term.trim())
    .filter((term) => term !== '');
}

export function installMessage(id: EngineId, unit: EngineUnitStatus | undefined): string {
  if (unit?.phase === 'error') return unit.lastError || unit.message;
  if (id === 'gliner2') return 'Installing GLiNER2-PII (~420 MB) to ~/.quivra/engines/...';
  if (id === 'lfm3_mlx') {
    return 'Installing LiquidAI LFM3-1.7B MLX 4-bit (~0.97 GB) to ~/.quivra/engines/...';
  }
  return 'Pulling lfm3 into local Ollama (127.0.0.1:11434)...';
}

export function probeMessage(tiers: TierRuntimeStatus): string {
  const gliner = tiers.tier2GlinerServerLive ? 'live' : 'built-in NER';
  const lfm3 = tiers.tier3Lfm3Live ? 'live' : 'offline';
  const ollama = tiers.tier3OllamaLive ? `${tiers.tier3OllamaModels.length} model(s)` : 'offline';
  return `Local probes: GLiNER2 ${gliner} · LFM3 ${lfm3} · Ollama ${ollama}`;
}

export function fileTooLargeMessage(name: string, size: number): string {
  return `Fail-closed: ${name} exceeds 512 KB local cap (${Math.round(size / 1024)} KB)`;
}

/** What the view says while a scan is outstanding, before the host reports its stages. */
export function scanStageLabel(policy: string | null | undefined, status: DesktopStatus | null): string {
  const chosen = policy ?? status?.policyMode;
  if (chosen === 'passthrough') return 'Updating preview…';
  if (status?.tiers.tier2GlinerEnabled && status.tierStatus.tier2GlinerServerLive) {
    return 'Scanning · Tier 2 GLiNER2-PII…';
  }
  if (status?.tiers.tier3LlmEnabled) return 'Scanning · Tier 3 Local LLM…';
  return 'Scanning locally…';
}

export type EnginePhases = Record<EngineKey, string>;

export const NO_ENGINE_PHASES: EnginePhases = { gliner2: '', lfm3Mlx: '', ollamaLfm3: '' };

export function enginePhases(overview: LocalEnginesOverview): EnginePhases {
  return {
    gliner2: overview.gliner2?.phase ?? '',
    lfm3Mlx: overview.lfm3Mlx?.phase ?? '',
    ollamaLfm3: overview.ollamaLfm3?.phase ?? '',
  };
}

const ENGINE_LIVE_MESSAGES: Record<EngineKey, string> = {
  gliner2: 'GLiNER2-PII live on 127.0.0.1:8192 · Tier 2 active',
  lfm3Mlx: 'LFM3-1.7B MLX 4-bit live on 127.0.0.1:8189 · Tier 3 active',
  ollamaLfm3: 'Ollama lfm3 ready on 127.0.0.1:11434 · Tier 3 active',
};

export interface EngineSwitchOn {
  patch: {
    tier2GlinerEnabled?: boolean;
    tier3LlmEnabled?: boolean;
    tier3Backend?: string;
    tier3OllamaModel?: string;
  };
  message: string;
}

/**
 * Which tiers to switch on because their engine has just started running: one patch for every
 * such engine, and the message of the first. None when no engine is newly running.
 */
export function engineSwitchOn(before: EnginePhases, after: EnginePhases): EngineSwitchOn | null {
  const newly = ENGINE_KEYS.filter((key) => before[key] !== 'running' && after[key] === 'running');
  const first = newly[0];
  if (first === undefined) return null;
  const patch: EngineSwitchOn['patch'] = {};
  if (newly.includes('gliner2')) patch.tier2GlinerEnabled = true;
  if (newly.includes('lfm3Mlx')) {
    patch.tier3LlmEnabled = true;
    patch.tier3Backend = 'lfm3';
  } else if (newly.includes('ollamaLfm3')) {
    patch.tier3LlmEnabled = true;
    patch.tier3Backend = 'ollama';
    patch.tier3OllamaModel = 'lfm3';
  }
  return { patch, message: ENGINE_LIVE_MESSAGES[first] };
}
