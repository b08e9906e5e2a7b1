import { describe, expect, it } from 'vitest';
import type { HistoryFilter } from '../../workbench/workbenchState';
import * as records from '../../testing/records';
import {
  engineControl,
  formatDuration,
  outputMode,
  shortcutGlyphs,
  tier3BackendOptions,
  tierBadge,
  traceBlock,
  visibleHistory,
} from './desktopModel';

describe('duration format', () => {
  it.each([
    [0, '0.00 ms'],
    [-5, '0.00 ms'],
    [Number.NaN, '0.00 ms'],
    [3_270, '3.27 ms'],
    [9_999, '10.00 ms'],
    [10_000, '10.0 ms'],
    [412_500, '412.5 ms'],
    [999_960, '1000.0 ms'],
    [1_000_000, '1’000.0 ms'],
    [12_345_600, '12’345.6 ms'],
    [1_234_567_890, '1’234’567.9 ms'],
  ])('%d µs reads %s', (microseconds, expected) => {
    expect(formatDuration(microseconds)).toBe(expected);
  });
});

describe('tier badge', () => {
  it.each([
    { name: 'no telemetry', telemetry: undefined, label: 'IDLE · RUN SCAN', tone: 'muted' },
    { name: 'ran', telemetry: records.telemetry({ elapsedUs: 3_270 }), label: 'RAN · 3.27 ms', tone: 'accent' },
    {
      name: 'ran in name only',
      telemetry: records.telemetry({ executed: false }),
      label: 'DISABLED',
      tone: 'muted',
    },
    {
      name: 'offline with time',
      telemetry: records.telemetry({ status: 'offline', elapsedUs: 60_000 }),
      label: 'OFFLINE · 60.0 ms',
      tone: 'danger',
    },
    {
      name: 'offline at once',
      telemetry: records.telemetry({ status: 'offline', elapsedUs: 0 }),
      label: 'OFFLINE',
      tone: 'danger',
    },
    {
      name: 'watcher skip',
      telemetry: records.telemetry({ status: 'skipped_hot_loop' }),
      label: 'WATCHER SKIPPED',
      tone: 'neutral',
    },
    { name: 'disabled', telemetry: records.telemetry({ status: 'disabled' }), label: 'DISABLED', tone: 'muted' },
  ])('$name', ({ telemetry, label, tone }) => {
    expect(tierBadge(telemetry)).toEqual({ label, tone });
  });
});

describe('trace block', () => {
  const spans = (n: number) => Array.from({ length: n }, (_, index) => `[PERSON_${index + 1}] · PERSON`);

  it.each([
    {
      name: 'no telemetry uses the fallback',
      telemetry: undefined,
      expected: { scrubbed: null, detail: 'Ready', chips: 0, more: null, empty: 'No spans (tier not executed)' },
    },
    {
      name: 'executed with overlaps and no spans of its own',
      telemetry: records.telemetry({ acceptedSpans: [], candidatesFound: 2 }),
      expected: {
        scrubbed: '0 scrubbed (+2 overlapped higher tier)',
        detail: 'quivra-core L1–L7',
        chips: 0,
        more: null,
        empty: 'All detected spans already caught by higher-priority tier',
      },
    },
    {
      name: 'executed without findings',
      telemetry: records.telemetry({ acceptedSpans: [], candidatesFound: 0 }),
      expected: {
        scrubbed: '0 scrubbed',
        detail: 'quivra-core L1–L7',
        chips: 0,
        more: null,
        empty: '0 new spans scrubbed on last scan',
      },
    },
    {
      name: 'ten spans show eight and the rest as a count',
      telemetry: records.telemetry({ acceptedSpans: spans(10), candidatesFound: 11 }),
      expected: {
        scrubbed: '10 scrubbed (+1 overlapped higher tier)',
        detail: 'quivra-core L1–L7',
        chips: 8,
        more: '+2 more',
        empty: null,
      },
    },
    {
      name: 'not executed but with a note',
      telemetry: records.telemetry({ executed: false, status: 'offline', note: 'Ollama not reachable' }),
      expected: {
        scrubbed: null,
        detail: 'quivra-core L1–L7',
        chips: 0,
        more: null,
        empty: 'No spans (tier not executed)',
      },
    },
  ])('$name', ({ telemetry, expected }) => {
    const block = traceBlock(telemetry, 'Ready');
    expect({
      scrubbed: block.scrubbed,
      detail: block.detail,
      chips: block.chips.length,
      more: block.more,
      empty: block.empty,
    }).toEqual(expected);
  });

  it('shows a note in full', () => {
    expect(traceBlock(records.telemetry({ note: 'Timed out' }), '').note).toBe('Timed out');
  });
});

describe('engine controls', () => {
  const install = '1-Click Install GLiNER2-PII (~420 MB)';
  it.each([
    { name: 'no record', unit: undefined, ollama: false, expected: { kind: 'none' } },
    {
      name: 'installing at 3 % draws 8 %',
      unit: records.engine({ phase: 'installing', progressPct: 3, message: 'Downloading' }),
      ollama: false,
      expected: { kind: 'busy', widthPct: 8, line: '3% · Downloading' },
    },
    {
      name: 'starting beyond 100 %',
      unit: records.engine({ phase: 'starting', progressPct: 140, message: 'Up' }),
      ollama: false,
      expected: { kind: 'busy', widthPct: 100, line: '140% · Up' },
    },
    {
      name: 'error prefers the last error',
      unit: records.engine({ phase: 'error', lastError: 'pip failed', message: 'Install failed' }),
      ollama: false,
      expected: { kind: 'error', text: 'pip failed', retryLabel: `Retry ${install}` },
    },
    {
      name: 'error without a last error',
      unit: records.engine({ phase: 'error', lastError: null, message: 'Install failed' }),
      ollama: true,
      expected: { kind: 'error', text: 'Install failed', retryLabel: `Retry ${install}` },
    },
    { name: 'not installed', unit: records.engine(), ollama: false, expected: { kind: 'install', label: install } },
    { name: 'Ollama not installed', unit: records.engine(), ollama: true, expected: { kind: 'install', label: install } },
    {
      name: 'installed, stopped',
      unit: records.engine({ installed: true, phase: 'stopped' }),
      ollama: false,
      expected: { kind: 'installed' },
    },
    {
      name: 'Ollama installed, stopped: nothing to start here',
      unit: records.engine({ installed: true, phase: 'stopped' }),
      ollama: true,
      expected: { kind: 'none' },
    },
    {
      name: 'managed and running',
      unit: records.engine({ installed: true, running: true, managedByQuivra: true, phase: 'running', port: 8192 }),
      ollama: false,
      expected: { kind: 'managed', port: 8192 },
    },
    {
      name: 'Ollama managed and running: no stop',
      unit: records.engine({ installed: true, running: true, managedByQuivra: true, phase: 'running' }),
      ollama: true,
      expected: { kind: 'none' },
    },
    {
      name: 'a daemon of its own',
      unit: records.engine({ running: true, phase: 'running', port: 11434 }),
      ollama: true,
      expected: { kind: 'daemon', port: 11434 },
    },
  ])('$name', ({ unit, ollama, expected }) => {
    expect(engineControl(unit, install, ollama)).toEqual(expected);
  });
});

describe('history filter and search', () => {
  const entries = [
    records.historyEntry({ id: 'a', kind: 'scrubbed', detectedKinds: ['IBAN'], sourceApp: 'Mail' }),
    records.historyEntry({ id: 'b', kind: 'clean', detectedKinds: [], safeTwin: 'Hello', pinned: true }),
    records.historyEntry({ id: 'c', kind: 'blocked', detectedKinds: ['FAIL_CLOSED'], sourceApp: 'Browser', safeTwin: '[BLOCKED]' }),
    records.historyEntry({ id: 'd', kind: 'auto_rehydrated', safeTwin: 'Reply', sourceApp: 'Chat', detectedKinds: [] }),
  ];
  it.each<{ filter: HistoryFilter; search: string; ids: string[] }>([
    { filter: 'all', search: '', ids: ['a', 'b', 'c', 'd'] },
    { filter: 'all', search: '  iBaN ', ids: ['a'] },
    { filter: 'pinned', search: '', ids: ['b'] },
    { filter: 'blocked', search: '', ids: ['c'] },
    { filter: 'auto_rehydrated', search: '', ids: ['d'] },
    { filter: 'all', search: 'browser', ids: ['c'] },
    { filter: 'all', search: 'hello', ids: ['b'] },
    { filter: 'clean', search: 'iban', ids: [] },
  ])('filter $filter, search "$search"', ({ filter, search, ids }) => {
    expect(visibleHistory(entries, filter, search).map((entry) => entry.id)).toEqual(ids);
  });
});

describe('labels from the status', () => {
  it('takes the host shortcut texts as given and the Mac glyphs only without a status', () => {
    expect(shortcutGlyphs(records.status())).toEqual({
      scrub: 'Ctrl+Shift+V',
      rehydrate: 'Ctrl+Shift+R',
      history: 'Ctrl+Shift+H',
    });
    expect(shortcutGlyphs(null)).toEqual({ scrub: '⌘⇧V', rehydrate: '⌘⇧R', history: '⌘⇧H' });
  });

  it.each([
    { name: 'nothing live', live: {}, auto: 'Auto (127.0.0.1)', ollama: 'Ollama (Offline :11434)' },
    {
      name: 'LFM3 and Ollama live',
      live: { tier3Lfm3Live: true, tier3OllamaLive: true, tier3OllamaModels: ['lfm3', 'qwen3'] },
      auto: 'Auto (LFM3 Live :8189)',
      ollama: 'Ollama (Live · 2 models)',
    },
    {
      name: 'Gemma live',
      live: { tier3Gemma4Live: true },
      auto: 'Auto (Gemma 4 Live :8181)',
      ollama: 'Ollama (Offline :11434)',
    },
  ])('Tier 3 backends: $name', ({ live, auto, ollama }) => {
    const options = tier3BackendOptions({ ...records.status().tierStatus, ...live });
    expect(options.map((option) => option.value)).toEqual(['auto', 'lfm3', 'gemma4', 'ollama']);
    expect(options[0]?.label).toBe(auto);
    expect(options[3]?.label).toBe(ollama);
  });

  it.each([
    { name: 'blocked first', policy: 'passthrough', off: true, blocked: true, caption: '02 · BLOCKED BY LAYER-7 FAIL-CLOSED' },
    { name: 'passthrough', policy: 'passthrough', off: true, blocked: false, caption: '02 · PASSTHROUGH (UNREDACTED — BYPASS ACTIVE)' },
    { name: 'all tiers off', policy: 'pseudonymise', off: true, blocked: false, caption: '02 · ALL TIERS DISABLED (UNREDACTED)' },
    { name: 'scrubbed', policy: 'pseudonymise', off: false, blocked: false, caption: '02 · SAFE EGRESS (READY FOR CHATGPT / CLAUDE)' },
  ] as const)('output caption: $name', ({ policy, off, blocked, caption }) => {
    const base = records.status();
    const status = records.status({
      policyMode: policy,
      tiers: { ...base.tiers, tier1PrimeEnabled: !off, tier2GlinerEnabled: !off, tier3LlmEnabled: false },
    });
    const result = { ...records.scanAnswer('x', { blocked }), workspaceInput: 'x' };
    expect(outputMode(status, result).caption.text).toBe(caption);
  });
});
