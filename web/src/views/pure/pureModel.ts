// Labels and flags of the pure layout, computed from the workbench state alone.

import type {
  ClipboardActionResponse,
  ClipboardHistoryDto,
  DesktopStatus,
  EngineUnitStatus,
  ShieldSettingsPatch,
  TierExecutionTrace,
} from '../../api/types';
import type { ScanResult, SectionId } from '../../workbench/workbenchState';

export type PureSection = 'shield' | 'history' | 'vault' | 'settings';

export const PURE_SECTIONS: ReadonlyArray<{ id: PureSection; label: string; target: SectionId }> = [
  { id: 'shield', label: 'Shield', target: 'shield' },
  { id: 'history', label: 'History', target: 'history' },
  { id: 'vault', label: 'Vault', target: 'vault' },
  { id: 'settings', label: 'Settings', target: 'rules' },
];

export function pureSection(section: SectionId): PureSection {
  if (section === 'rules' || section === 'receipt') return 'settings';
  return section;
}

export type TierKey = 'tier1PrimeEnabled' | 'tier2GlinerEnabled' | 'tier3LlmEnabled';
export type TierSet = Record<TierKey, boolean>;

export const TIERS: ReadonlyArray<{ n: number; label: string; key: TierKey; trace: keyof Omit<TierExecutionTrace, 'totalElapsedUs'> }> = [
  { n: 1, label: 'Prime', key: 'tier1PrimeEnabled', trace: 'tier1' },
  { n: 2, label: 'GLiNER2', key: 'tier2GlinerEnabled', trace: 'tier2' },
  { n: 3, label: 'LFM3', key: 'tier3LlmEnabled', trace: 'tier3' },
];

export const DEFAULT_TIER_SET: TierSet = {
  tier1PrimeEnabled: true,
  tier2GlinerEnabled: true,
  tier3LlmEnabled: false,
};

/** The tier switches of a status, when at least one is on; else none (the remembered set stays). */
export function tiersWorthRemembering(status: DesktopStatus | null): TierSet | null {
  if (!status) return null;
  const set = {
    tier1PrimeEnabled: status.tiers.tier1PrimeEnabled,
    tier2GlinerEnabled: status.tiers.tier2GlinerEnabled,
    tier3LlmEnabled: status.tiers.tier3LlmEnabled,
  };
  return Object.values(set).some(Boolean) ? set : null;
}

export interface PureInputs {
  status: DesktopStatus | null;
  result: ScanResult | null;
  scanning: boolean;
  scanError: string | null;
  savingSettings: boolean;
  stale: boolean;
}

export interface PureFlags {
  allOff: boolean;
  unredacted: boolean;
  outputUnredacted: boolean;
  outputBlocked: boolean;
  scanVisible: boolean;
  canCopy: boolean;
  slowTiers: boolean;
}

export function allTiersOff(status: DesktopStatus | null): boolean {
  return !!status && TIERS.every((tier) => !status.tiers[tier.key]);
}

/** Typed text waits longer when a slow tier takes part in the scan. */
export function hasSlowTiers(status: DesktopStatus | null): boolean {
  if (!status) return false;
  const liveGliner = status.tiers.tier2GlinerEnabled && status.tierStatus.tier2GlinerServerLive;
  return liveGliner || status.tiers.tier3LlmEnabled;
}

export function pureFlags({ status, result, scanning, scanError, savingSettings, stale }: PureInputs): PureFlags {
  const allOff = allTiersOff(status);
  const unredacted = allOff || status?.policyMode === 'passthrough';
  const nothingRan = !!result && !result.blocked && TIERS.every((tier) => !result.tierTrace[tier.trace]?.executed);
  const outputUnredacted = unredacted || nothingRan;
  const outputBlocked = !!result?.blocked || !!status?.vaultShredded || scanError !== null;
  const scanVisible = scanning && scanError === null;
  const canCopy =
    !!status &&
    !!result &&
    result.sanitizedText !== '' &&
    !outputBlocked &&
    !savingSettings &&
    !scanVisible &&
    !stale;
  return { allOff, unredacted, outputUnredacted, outputBlocked, scanVisible, canCopy, slowTiers: hasSlowTiers(status) };
}

export function pillLabel(status: DesktopStatus | null): string {
  if (!status) return 'Loading';
  if (status.vaultShredded) return 'Shredded';
  if (allTiersOff(status)) return 'All Off';
  if (status.policyMode === 'passthrough') return 'Unredacted';
  if (status.shieldArmed) return 'Protected';
  return 'Paused';
}

/**
 * The clipboard card's heading. A scrub that did nothing (ok false, nothing blocked, for instance on
 * a clipboard the watcher had already emptied) let nothing through, whatever the route says.
 */
export function clipboardHeading(response: ClipboardActionResponse, unredacted: boolean): string {
  if (response.blocked) return 'Clipboard blocked';
  if (response.ok === false) return 'Clipboard result';
  if (response.routeAction === 'passthrough' || unredacted) return 'Unredacted clipboard';
  return 'Clipboard result';
}

/** The patch that turns protection on, bringing back the last tiers used when all are off. */
export function protectPatch(status: DesktopStatus, remembered: TierSet): ShieldSettingsPatch {
  return {
    policyMode: 'pseudonymise',
    shieldArmed: true,
    ...(allTiersOff(status) ? remembered : {}),
  };
}

export const UNREDACT_PATCH: ShieldSettingsPatch = { policyMode: 'passthrough' };

/** What a tier button sends: the flipped switch, arming protection when it turns a tier on under passthrough. */
export function tierPatch(status: DesktopStatus, key: TierKey): ShieldSettingsPatch {
  const on = !status.tiers[key];
  return {
    [key]: on,
    ...(on && status.policyMode === 'passthrough' ? { policyMode: 'pseudonymise', shieldArmed: true } : {}),
  };
}

export function allTiersPatch(status: DesktopStatus): ShieldSettingsPatch {
  if (allTiersOff(status)) {
    return { tier1PrimeEnabled: true, tier2GlinerEnabled: true, tier3LlmEnabled: true, policyMode: 'pseudonymise', shieldArmed: true };
  }
  return { tier1PrimeEnabled: false, tier2GlinerEnabled: false, tier3LlmEnabled: false };
}

const QUIET_KEYS = new Set(['shieldArmed', 'operatingMode', 'autoScrubForExternalAi', 'autoRehydrateOnCopy', 'overlayNotifications']);

/** A settings change that can alter the scan's output re-scans the text afterwards. */
export function patchRescans(patch: ShieldSettingsPatch, typedScanPending: boolean): boolean {
  return typedScanPending || Object.keys(patch).some((key) => !QUIET_KEYS.has(key));
}

export interface TierDegradation {
  label: string;
  tooltip: string;
}

export function tierDegradation(status: DesktopStatus, key: TierKey): TierDegradation | null {
  if (!status.tiers[key]) return null;
  const live = status.tierStatus;
  if (key === 'tier2GlinerEnabled' && !live.tier2GlinerServerLive) {
    return {
      label: 'NER fallback',
      tooltip:
        'GLiNER2-PII is not running yet — using lightweight built-in NER fallback. Open Engines to install or start GLiNER2-PII.',
    };
  }
  if (key === 'tier3LlmEnabled' && !live.tier3Lfm3Live && !live.tier3Gemma4Live && !live.tier3OllamaLive) {
    return { label: 'LFM3 offline', tooltip: 'No local LLM is running yet — open Engines to install or start LFM3 MLX.' };
  }
  return null;
}

export function metricText(result: ScanResult): string {
  const count = result.spans.length;
  return `${count} ${count === 1 ? 'token' : 'tokens'} · ${(result.elapsedUs / 1000).toFixed(2)} ms`;
}

export interface TextPart {
  text: string;
  marked: boolean;
}

/** Cuts output text into plain runs and the bracketed tokens that are placeholders of this result. */
export function markPlaceholders(text: string, placeholders: ReadonlySet<string>): TextPart[] {
  const parts: TextPart[] = [];
  let plain = '';
  let at = 0;
  for (const match of text.matchAll(/\[[^\]\r\n]+\]/g)) {
    const token = match[0];
    if (!placeholders.has(token)) continue;
    plain += text.slice(at, match.index);
    if (plain !== '') parts.push({ text: plain, marked: false });
    plain = '';
    parts.push({ text: token, marked: true });
    at = match.index + token.length;
  }
  plain += text.slice(at);
  if (plain !== '') parts.push({ text: plain, marked: false });
  return parts;
}

export interface CopyLabels {
  label: string;
  note: string | null;
}

export function copyLabels(flags: PureFlags, barShown: boolean, copied: boolean): CopyLabels {
  const note = flags.outputBlocked ? 'Copy unavailable' : flags.outputUnredacted ? 'Contains original details' : null;
  if (flags.outputBlocked) return { label: 'Copy blocked', note };
  if (barShown) return { label: 'Scanning…', note };
  if (flags.outputUnredacted) return { label: copied ? 'Copied Unredacted' : 'Copy Unredacted', note };
  return { label: copied ? 'Copied' : 'Copy Safe', note };
}

export function elapsedText(ms: number): string | null {
  return ms >= 200 ? `${(Math.floor(ms / 100) / 10).toFixed(1)} s` : null;
}

export function isBlank(text: string): boolean {
  return text.trim() === '';
}

/** GLiNER2 hint button of the strip, shown only while Tier 2 is on and its server is not live. */
export function glinerHint(status: DesktopStatus, gliner: EngineUnitStatus | undefined): string | null {
  if (!status.tiers.tier2GlinerEnabled || status.tierStatus.tier2GlinerServerLive) return null;
  if (gliner?.phase === 'starting') return 'Starting GLiNER2…';
  if (gliner?.installed) return 'Start GLiNER2';
  return 'Install GLiNER2';
}

export function isBusy(unit: EngineUnitStatus | undefined): boolean {
  return unit?.phase === 'installing' || unit?.phase === 'starting';
}

export function engineRowState(unit: EngineUnitStatus): string {
  if (unit.lastError) return unit.lastError;
  if (isBusy(unit)) return `${unit.message} · ${unit.progressPct}%`;
  if (unit.running) return 'Running locally';
  if (unit.installed) return 'Installed · ready to start';
  // Some hosts know no size; the row then ends with the state alone.
  return unit.sizeHint ? `Available to install · ${unit.sizeHint}` : 'Available to install';
}

export type EngineButton = 'install' | 'start' | 'stop' | 'uninstall';

/** The buttons of an engine row; the Ollama engine is only ever installed (which also starts it). */
export function engineButtons(unit: EngineUnitStatus, ollama: boolean): EngineButton[] {
  const buttons: EngineButton[] = [];
  if (!unit.running && !(unit.installed && !ollama)) buttons.push('install');
  if (ollama) return buttons;
  if (unit.installed && !unit.running) buttons.push('start');
  if (unit.running && unit.managedByQuivra) buttons.push('stop');
  if (unit.installed && !unit.running) buttons.push('uninstall');
  return buttons;
}

/** Search runs over the joined fields, so a query may span the end of one and the start of the next. */
export function historyMatches(entry: ClipboardHistoryDto, search: string, pinnedOnly: boolean): boolean {
  if (pinnedOnly && !entry.pinned) return false;
  const query = search.trim().toLowerCase();
  const haystack = [entry.safeTwin, entry.sourceApp, ...entry.detectedKinds].join(' ').toLowerCase();
  return haystack.includes(query);
}

export function splitNames(field: string): string[] {
  return field
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}
