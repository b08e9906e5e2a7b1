// What the onboarding wizard shows and does, from the status and the engines overview alone.

import type { DesktopStatus, EngineId, EngineUnitStatus, LocalEnginesOverview, ShieldSettingsPatch } from '../../api/types';
import { isMacPlatform } from '../../shared/platform';
import { isBusy } from './pureModel';

export const WIZARD_DONE_KEY = 'quivra-onboarding-completed-v1';

export function wizardDone(): boolean {
  try {
    return localStorage.getItem(WIZARD_DONE_KEY) === '1';
  } catch {
    return false;
  }
}

export function markWizardDone(): void {
  try {
    localStorage.setItem(WIZARD_DONE_KEY, '1');
  } catch {
    // Without storage the wizard simply offers itself again next time.
  }
}

/** Opens by itself once per mount: always on request by address, else only inside the host while engines are missing. */
export function shouldAutoOpen(options: {
  query: string;
  hostPresent: boolean;
  done: boolean;
  status: DesktopStatus;
  engines: LocalEnginesOverview;
}): boolean {
  if (new URLSearchParams(options.query).get('wizard') === '1') return true;
  if (!options.hostPresent || options.done) return false;
  const tier3 = isMacPlatform(options.status) ? options.engines.lfm3Mlx : options.engines.ollamaLfm3;
  return !(options.engines.gliner2.running && tier3.running);
}

export interface Tier3Engine {
  id: EngineId;
  key: 'lfm3Mlx' | 'ollamaLfm3';
  name: string;
  pill: string;
  size: string;
  description: string;
  backend: string;
}

const MAC_TIER3: Tier3Engine = {
  id: 'lfm3_mlx',
  key: 'lfm3Mlx',
  name: 'LFM3-1.7B MLX',
  pill: 'Tier 3 · Apple Silicon MLX',
  size: '~0.97 GB · Native MLX',
  description:
    'Native Apple Silicon 4-bit semantic model · catches subtle context & confidentiality (no Ollama needed).',
  backend: 'lfm3',
};

const OTHER_TIER3: Tier3Engine = {
  id: 'ollama_lfm3',
  key: 'ollamaLfm3',
  name: 'Ollama (LFM3)',
  pill: 'Tier 3 · Local LLM',
  size: '~1.1 GB',
  description: 'Local LLM runtime for Windows/Linux semantic confidentiality checks.',
  backend: 'ollama',
};

export function tier3Engine(status: DesktopStatus | null): Tier3Engine {
  return isMacPlatform(status) ? MAC_TIER3 : OTHER_TIER3;
}

export interface Readiness {
  tier2Ready: boolean;
  tier3Ready: boolean;
  tier2Busy: boolean;
  tier3Busy: boolean;
  bothReady: boolean;
  anyBusy: boolean;
}

export function readiness(status: DesktopStatus | null, engines: LocalEnginesOverview | null): Readiness {
  const tier3 = tier3Engine(status);
  const gliner = engines?.gliner2;
  const model = engines?.[tier3.key];
  const live = status?.tierStatus;
  const tier2Ready = !!gliner?.running || !!live?.tier2GlinerServerLive;
  const tier3Ready = !!model?.running || !!live?.tier3Lfm3Live || !!live?.tier3OllamaLive || !!live?.tier3Gemma4Live;
  const tier2Busy = isBusy(gliner);
  const tier3Busy = isBusy(model);
  return {
    tier2Ready,
    tier3Ready,
    tier2Busy,
    tier3Busy,
    bothReady: tier2Ready && tier3Ready,
    anyBusy: tier2Busy || tier3Busy,
  };
}

export type EngineAction = 'start' | 'install' | null;

/** Starting suffices for an installed engine, except Ollama, which always goes through install-and-start. */
export function engineAction(id: EngineId, unit: EngineUnitStatus | undefined): EngineAction {
  if (!unit || unit.running || isBusy(unit)) return null;
  return unit.installed && id !== 'ollama_lfm3' ? 'start' : 'install';
}

export function mainButtonLabel(ready: Readiness, gliner?: EngineUnitStatus, model?: EngineUnitStatus): string {
  if (ready.bothReady) return 'Both Engines Running Locally';
  if (ready.anyBusy) return 'Setting up Local AI Engines…';
  if (gliner?.installed && model?.installed) return 'Start Both Engines (1-Click)';
  return 'Install & Start Both (Recommended)';
}

export function progressPercent(unit: EngineUnitStatus): number {
  return Math.min(100, Math.max(8, unit.progressPct || 0));
}

export function cardButtonLabel(id: EngineId, unit: EngineUnitStatus | undefined, ready: boolean): string {
  if (ready) return 'Running';
  if (unit && isBusy(unit)) return unit.phase === 'starting' ? 'Starting…' : `Installing ${progressPercent(unit)}%`;
  if (unit?.installed && id !== 'ollama_lfm3') return 'Start';
  return 'Install & Start';
}

export function tierStateWord(ready: boolean, busy: boolean, idle: string): string {
  if (ready) return 'Running';
  if (busy) return 'Starting in background';
  return idle;
}

/** The recommended protection; Tier 3 only when a model is already there to answer. */
export function finishPatch(status: DesktopStatus | null, ready: Readiness): ShieldSettingsPatch {
  return {
    policyMode: 'pseudonymise',
    shieldArmed: true,
    tier1PrimeEnabled: true,
    tier2GlinerEnabled: true,
    ...(ready.tier3Ready ? { tier3LlmEnabled: true, tier3Backend: tier3Engine(status).backend } : {}),
  };
}
