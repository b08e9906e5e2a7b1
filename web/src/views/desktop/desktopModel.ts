// What the five-section layout derives from the workbench state: labels, badges and cut lists.

import type {
  ClipboardHistoryDto,
  DesktopStatus,
  EngineUnitStatus,
  HistoryKind,
  OperatingMode,
  TierConfig,
  TierExecutionTrace,
  TierRunTelemetry,
  TierRuntimeStatus,
} from '../../api/types';
import type { HistoryFilter, ScanResult } from '../../workbench/workbenchState';

/** Colour roles; the stylesheet maps each to theme tokens. */
export type Tone = 'accent' | 'tape' | 'danger' | 'warn' | 'neutral' | 'muted';

export const SPAN_CHIP_LIMIT = 14;
export const TRACE_CHIP_LIMIT = 8;
export const HISTORY_KIND_CHIP_LIMIT = 5;

/** Microseconds as the layout prints them: "0.00 ms", "3.27 ms", "412.5 ms", "12’345.6 ms". */
export function formatDuration(microseconds: number): string {
  const ms = Number.isFinite(microseconds) ? Math.max(0, microseconds) / 1000 : 0;
  if (ms === 0) return '0.00 ms';
  if (ms < 10) return `${ms.toFixed(2)} ms`;
  const fixed = ms.toFixed(1);
  if (ms < 1000) return `${fixed} ms`;
  const [whole = '0', fraction = '0'] = fixed.split('.');
  return `${whole.replace(/\B(?=(\d{3})+$)/g, '’')}.${fraction} ms`;
}

export interface Glyphs {
  scrub: string;
  rehydrate: string;
  history: string;
}

/** The host's shortcut texts as given; the Mac glyphs only stand in before a status. */
export function shortcutGlyphs(status: DesktopStatus | null): Glyphs {
  return {
    scrub: status?.safePasteShortcut || '⌘⇧V',
    rehydrate: status?.rehydrateShortcut || '⌘⇧R',
    history: status?.historyShortcut || '⌘⇧H',
  };
}

export type TierSwitches = Pick<TierConfig, 'tier1PrimeEnabled' | 'tier2GlinerEnabled' | 'tier3LlmEnabled'>;

/** The three tier switches; without a status Tier 1 and Tier 2 count as on, Tier 3 as off. */
export function tierSwitches(status: DesktopStatus | null): TierSwitches {
  const tiers = status?.tiers;
  return {
    tier1PrimeEnabled: tiers?.tier1PrimeEnabled ?? true,
    tier2GlinerEnabled: tiers?.tier2GlinerEnabled ?? true,
    tier3LlmEnabled: tiers?.tier3LlmEnabled ?? false,
  };
}

export function allTiersOff(switches: TierSwitches): boolean {
  return !switches.tier1PrimeEnabled && !switches.tier2GlinerEnabled && !switches.tier3LlmEnabled;
}

export function anyTierOn(switches: TierSwitches): boolean {
  return !allTiersOff(switches);
}

export function currentTrace(status: DesktopStatus | null, result: ScanResult | null): TierExecutionTrace | null {
  return status?.lastTierTrace ?? result?.tierTrace ?? null;
}

export function operatingModeTile(mode: OperatingMode | undefined): string {
  if (mode === 'shortcut') return 'Mode 1 · Key';
  if (mode === 'kel_companion') return 'Mode 3 · KEL IPC';
  return 'Mode 2 · Auto';
}

export function lastScanLine(trace: TierExecutionTrace | null): string {
  if (!trace) return 'Toggle Tier 1, Tier 2, or Tier 3 independently';
  const part = (tier: TierRunTelemetry | undefined) =>
    tier?.executed ? formatDuration(tier.elapsedUs) : (tier?.status ?? '');
  return `Last scan: T1 ${part(trace.tier1)} · T2 ${part(trace.tier2)} · T3 ${part(trace.tier3)}`;
}

export interface Badge {
  label: string;
  tone: Tone;
}

export function tierBadge(telemetry: TierRunTelemetry | null | undefined): Badge {
  if (!telemetry) return { label: 'IDLE · RUN SCAN', tone: 'muted' };
  if (telemetry.status === 'ran' && telemetry.executed) {
    return { label: `RAN · ${formatDuration(telemetry.elapsedUs)}`, tone: 'accent' };
  }
  if (telemetry.status === 'offline') {
    const label = telemetry.elapsedUs > 0 ? `OFFLINE · ${formatDuration(telemetry.elapsedUs)}` : 'OFFLINE';
    return { label, tone: 'danger' };
  }
  if (telemetry.status === 'skipped_hot_loop') return { label: 'WATCHER SKIPPED', tone: 'neutral' };
  return { label: 'DISABLED', tone: 'muted' };
}

export interface TraceBlock {
  badge: Badge;
  /** "{n} scrubbed" with the overlap note, for an executed tier. */
  scrubbed: string | null;
  detail: string;
  note: string | null;
  chips: string[];
  more: string | null;
  /** Shown instead of chips when there are none. */
  empty: string | null;
}

export function traceBlock(telemetry: TierRunTelemetry | null | undefined, fallback: string): TraceBlock {
  const spans = telemetry?.acceptedSpans ?? [];
  const executed = telemetry?.executed ?? false;
  const overlapped = executed ? (telemetry?.candidatesFound ?? 0) - spans.length : 0;
  let scrubbed: string | null = null;
  if (executed) {
    scrubbed = `${spans.length} scrubbed`;
    if (overlapped > 0) scrubbed += ` (+${overlapped} overlapped higher tier)`;
  }
  let empty: string | null = null;
  if (spans.length === 0) {
    if (executed && overlapped > 0) empty = 'All detected spans already caught by higher-priority tier';
    else if (executed) empty = '0 new spans scrubbed on last scan';
    else empty = 'No spans (tier not executed)';
  }
  return {
    badge: tierBadge(telemetry),
    scrubbed,
    detail: telemetry ? telemetry.engineDetail : fallback,
    note: telemetry?.note || null,
    chips: spans.slice(0, TRACE_CHIP_LIMIT),
    more: spans.length > TRACE_CHIP_LIMIT ? `+${spans.length - TRACE_CHIP_LIMIT} more` : null,
    empty,
  };
}

export type EngineControl =
  | { kind: 'none' }
  | { kind: 'busy'; widthPct: number; line: string }
  | { kind: 'error'; text: string; retryLabel: string }
  | { kind: 'install'; label: string }
  | { kind: 'installed' }
  | { kind: 'managed'; port: number }
  | { kind: 'daemon'; port: number };

/** The controls under a tier card for one local engine. The Ollama engine is never started,
 * stopped or uninstalled from here. */
export function engineControl(
  unit: EngineUnitStatus | null | undefined,
  installLabel: string,
  ollama: boolean,
): EngineControl {
  if (!unit) return { kind: 'none' };
  if (unit.phase === 'installing' || unit.phase === 'starting') {
    const widthPct = Math.min(100, Math.max(8, Number(unit.progressPct) || 0));
    return { kind: 'busy', widthPct, line: `${unit.progressPct}% · ${unit.message}` };
  }
  if (unit.phase === 'error') {
    return { kind: 'error', text: unit.lastError || unit.message, retryLabel: `Retry ${installLabel}` };
  }
  if (!unit.running && !unit.installed) return { kind: 'install', label: installLabel };
  if (!unit.running) return ollama ? { kind: 'none' } : { kind: 'installed' };
  if (!unit.managedByQuivra) return { kind: 'daemon', port: unit.port };
  return ollama ? { kind: 'none' } : { kind: 'managed', port: unit.port };
}

export interface BackendOption {
  value: string;
  label: string;
}

export function tier3BackendOptions(tiers: TierRuntimeStatus | undefined): BackendOption[] {
  const lfm3 = tiers?.tier3Lfm3Live ?? false;
  const gemma = tiers?.tier3Gemma4Live ?? false;
  const ollama = tiers?.tier3OllamaLive ?? false;
  let live = '127.0.0.1';
  if (lfm3) live = 'LFM3 Live :8189';
  else if (gemma) live = 'Gemma 4 Live :8181';
  else if (ollama) live = 'Ollama Live :11434';
  const models = tiers?.tier3OllamaModels.length ?? 0;
  return [
    { value: 'auto', label: `Auto (${live})` },
    { value: 'lfm3', label: `LFM3-1.7B MLX (${lfm3 ? 'Live :8189' : 'Offline :8189'})` },
    { value: 'gemma4', label: `Gemma 4 12B (${gemma ? 'Live :8181' : 'Offline :8181'})` },
    { value: 'ollama', label: `Ollama (${ollama ? `Live · ${models} models` : 'Offline :11434'})` },
  ];
}

export const HISTORY_KIND_BADGES: Record<HistoryKind, Badge> = {
  scrubbed: { label: 'SAFE TWIN READY', tone: 'accent' },
  auto_rehydrated: { label: 'AUTO-REHYDRATED · WORD READY', tone: 'tape' },
  blocked: { label: 'FAIL-CLOSED BLOCKED', tone: 'danger' },
  clean: { label: 'CLEAN · NO PII', tone: 'neutral' },
};

export function historyKindBadge(kind: string): Badge {
  return HISTORY_KIND_BADGES[kind as HistoryKind] ?? HISTORY_KIND_BADGES.clean;
}

export const HISTORY_FILTERS: ReadonlyArray<{ value: HistoryFilter; label: string }> = [
  { value: 'all', label: 'All' },
  { value: 'pinned', label: 'Pinned' },
  { value: 'scrubbed', label: 'Scrubbed PII' },
  { value: 'auto_rehydrated', label: 'Auto-Rehydrated' },
  { value: 'blocked', label: 'Blocked' },
  { value: 'clean', label: 'Clean' },
];

/** Entries that pass the filter and the search, in history order. */
export function visibleHistory(
  entries: readonly ClipboardHistoryDto[],
  filter: HistoryFilter,
  search: string,
): ClipboardHistoryDto[] {
  const needle = search.trim().toLowerCase();
  return entries.filter((entry) => {
    if (filter === 'pinned' && !entry.pinned) return false;
    if (filter !== 'all' && filter !== 'pinned' && entry.kind !== filter) return false;
    if (needle === '') return true;
    const fields = [entry.safeTwin, entry.sourceApp, ...(entry.detectedKinds ?? [])];
    return fields.some((field) => String(field ?? '').toLowerCase().includes(needle));
  });
}

export interface OutputCaption {
  text: string;
  tone: Tone | null;
}

export interface OutputMode {
  caption: OutputCaption;
  unredacted: boolean;
  passthrough: boolean;
  allOff: boolean;
}

/** How the right-hand pane of section 01 labels the result. */
export function outputMode(status: DesktopStatus | null, result: ScanResult | null): OutputMode {
  const passthrough = status?.policyMode === 'passthrough';
  const allOff = allTiersOff(tierSwitches(status));
  let caption: OutputCaption = { text: '02 · SAFE EGRESS (READY FOR CHATGPT / CLAUDE)', tone: null };
  if (result?.blocked) caption = { text: '02 · BLOCKED BY LAYER-7 FAIL-CLOSED', tone: 'danger' };
  else if (passthrough) caption = { text: '02 · PASSTHROUGH (UNREDACTED — BYPASS ACTIVE)', tone: 'warn' };
  else if (allOff) caption = { text: '02 · ALL TIERS DISABLED (UNREDACTED)', tone: 'warn' };
  return { caption, unredacted: passthrough || allOff, passthrough, allOff };
}

export function safeCopyMessage(mode: OutputMode, hostPresent: boolean): string {
  if (mode.passthrough) return 'Copied unredacted text (Passthrough bypass active)';
  if (mode.allOff) return 'Copied unredacted text (All PII tiers disabled)';
  return hostPresent
    ? 'Copied scrubbed text (excluded from OS cloud/history sync)'
    : 'Copied scrubbed text to browser clipboard (preview mode)';
}
