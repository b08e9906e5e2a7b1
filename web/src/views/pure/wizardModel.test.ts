import { describe, expect, it } from 'vitest';
import type { DesktopStatus } from '../../api/types';
import * as records from '../../testing/records';
import {
  cardButtonLabel,
  engineAction,
  finishPatch,
  mainButtonLabel,
  progressPercent,
  readiness,
  shouldAutoOpen,
} from './wizardModel';

const running = records.engine({ installed: true, running: true, phase: 'running' });
const stopped = records.engine({ installed: true, phase: 'stopped' });
const mac = records.status({ os: 'macos' });
const linux = records.status();

function live(status: DesktopStatus, tierStatus: Partial<DesktopStatus['tierStatus']>): DesktopStatus {
  return { ...status, tierStatus: { ...status.tierStatus, ...tierStatus } };
}

describe('onboarding wizard', () => {
  it.each([
    ['host, no flag, Mac model stopped', '', true, false, mac, records.engines({ gliner2: running, lfm3Mlx: stopped }), true],
    ['host, no flag, both running on Mac', '', true, false, mac, records.engines({ gliner2: running, lfm3Mlx: running }), false],
    ['host, flag set, engines stopped', '', true, true, mac, records.engines(), false],
    ['no host, engines stopped', '', false, false, mac, records.engines(), false],
    ['Linux checks Ollama, not the Mac model', '', true, false, linux, records.engines({ gliner2: running, lfm3Mlx: running }), true],
    ['Linux with Ollama running', '', true, false, linux, records.engines({ gliner2: running, ollamaLfm3: running }), false],
    ['running flags only, not liveness', '', true, false, live(linux, { tier2GlinerServerLive: true, tier3OllamaLive: true }), records.engines(), true],
    ['wizard=1 with host, flag and both running', '?wizard=1', true, true, mac, records.engines({ gliner2: running, lfm3Mlx: running }), true],
    ['wizard=1 without host', '?wizard=1', false, false, mac, records.engines(), true],
  ])('opens by itself: %s', (_name, query, hostPresent, done, status, engines, open) => {
    expect(shouldAutoOpen({ query, hostPresent, done, status, engines })).toBe(open);
  });

  it.each([
    ['installed GLiNER2', 'gliner2', stopped, 'start'],
    ['absent GLiNER2', 'gliner2', records.engine(), 'install'],
    ['installed Ollama', 'ollama_lfm3', stopped, 'install'],
    ['a running engine', 'lfm3_mlx', running, null],
    ['an engine starting', 'lfm3_mlx', records.engine({ phase: 'starting' }), null],
  ] as const)('acts on %s', (_name, id, unit, action) => {
    expect(engineAction(id, unit)).toBe(action);
  });

  it.each([
    ['no progress', 0, 'Installing 8%', 8],
    ['3 %', 3, 'Installing 8%', 8],
    ['57 %', 57, 'Installing 57%', 57],
    ['past the end', 140, 'Installing 100%', 100],
  ])('shows an install at %s', (_name, progressPct, label, percent) => {
    const unit = records.engine({ phase: 'installing', progressPct });
    expect(cardButtonLabel('gliner2', unit, false)).toBe(label);
    expect(progressPercent(unit)).toBe(percent);
  });

  it.each([
    ['Ollama installed', 'ollama_lfm3', stopped, false, 'Install & Start'],
    ['GLiNER2 installed', 'gliner2', stopped, false, 'Start'],
    ['an engine starting', 'gliner2', records.engine({ phase: 'starting' }), false, 'Starting…'],
    ['a ready engine', 'gliner2', running, true, 'Running'],
  ] as const)('labels the card button for %s', (_name, id, unit, ready, label) => {
    expect(cardButtonLabel(id, unit, ready)).toBe(label);
  });

  it.each([
    ['both ready', records.engines({ gliner2: running, ollamaLfm3: running }), 'Both Engines Running Locally'],
    ['one busy', records.engines({ gliner2: records.engine({ phase: 'installing' }) }), 'Setting up Local AI Engines…'],
    ['both installed', records.engines({ gliner2: stopped, ollamaLfm3: stopped }), 'Start Both Engines (1-Click)'],
    ['nothing installed', records.engines(), 'Install & Start Both (Recommended)'],
  ])('labels the main button with %s', (_name, engines, label) => {
    expect(mainButtonLabel(readiness(linux, engines), engines.gliner2, engines.ollamaLfm3)).toBe(label);
  });

  it.each([
    ['Tier 3 not ready', linux, records.engines(), {}],
    ['Ollama running on Linux', linux, records.engines({ ollamaLfm3: running }), { tier3LlmEnabled: true, tier3Backend: 'ollama' }],
    ['a live Gemma 4 on Mac', live(mac, { tier3Gemma4Live: true }), records.engines(), { tier3LlmEnabled: true, tier3Backend: 'lfm3' }],
  ])('finishes with %s', (_name, status, engines, tier3) => {
    expect(finishPatch(status, readiness(status, engines))).toEqual({
      policyMode: 'pseudonymise',
      shieldArmed: true,
      tier1PrimeEnabled: true,
      tier2GlinerEnabled: true,
      ...tier3,
    });
  });
});
