import { describe, expect, it } from 'vitest';
import * as records from '../testing/records';
import { engineSwitchOn, scanStageLabel, type EnginePhases } from './workbenchText';

describe('scan stage label', () => {
  const base = records.status();
  const withTiers = (tier2: boolean, live: boolean, tier3: boolean) =>
    records.status({
      tiers: { ...base.tiers, tier2GlinerEnabled: tier2, tier3LlmEnabled: tier3 },
      tierStatus: { ...base.tierStatus, tier2GlinerServerLive: live },
    });
  it.each([
    { name: 'passthrough asked', policy: 'passthrough', status: withTiers(true, true, true), label: 'Updating preview…' },
    {
      name: 'passthrough held',
      policy: null,
      status: records.status({ policyMode: 'passthrough' }),
      label: 'Updating preview…',
    },
    { name: 'Tier 2 on and live', policy: null, status: withTiers(true, true, true), label: 'Scanning · Tier 2 GLiNER2-PII…' },
    { name: 'Tier 2 on, not live', policy: null, status: withTiers(true, false, false), label: 'Scanning locally…' },
    { name: 'Tier 3 on', policy: 'fail_closed', status: withTiers(true, false, true), label: 'Scanning · Tier 3 Local LLM…' },
    { name: 'no status', policy: null, status: null, label: 'Scanning locally…' },
  ])('$name', ({ policy, status, label }) => {
    expect(scanStageLabel(policy, status)).toBe(label);
  });
});

describe('tiers switched on by engines that start running', () => {
  const phases = (gliner2: string, lfm3Mlx: string, ollamaLfm3: string): EnginePhases => ({
    gliner2,
    lfm3Mlx,
    ollamaLfm3,
  });
  it.each([
    { name: 'nothing changed', before: phases('', '', ''), after: phases('installing', '', ''), expected: null },
    {
      name: 'already running',
      before: phases('running', '', ''),
      after: phases('running', '', ''),
      expected: null,
    },
    {
      name: 'ollama alone',
      before: phases('', '', 'stopped'),
      after: phases('', '', 'running'),
      expected: {
        patch: { tier3LlmEnabled: true, tier3Backend: 'ollama', tier3OllamaModel: 'lfm3' },
        message: 'Ollama lfm3 ready on 127.0.0.1:11434 · Tier 3 active',
      },
    },
    {
      name: 'LFM3 wins over Ollama for Tier 3',
      before: phases('', 'starting', 'stopped'),
      after: phases('', 'running', 'running'),
      expected: {
        patch: { tier3LlmEnabled: true, tier3Backend: 'lfm3' },
        message: 'LFM3-1.7B MLX 4-bit live on 127.0.0.1:8189 · Tier 3 active',
      },
    },
    {
      name: 'GLiNER2 names the message',
      before: phases('starting', '', ''),
      after: phases('running', '', 'running'),
      expected: {
        patch: { tier2GlinerEnabled: true, tier3LlmEnabled: true, tier3Backend: 'ollama', tier3OllamaModel: 'lfm3' },
        message: 'GLiNER2-PII live on 127.0.0.1:8192 · Tier 2 active',
      },
    },
  ])('$name', ({ before, after, expected }) => {
    expect(engineSwitchOn(before, after)).toEqual(expected);
  });
});
