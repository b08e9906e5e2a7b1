// Records exchanged with the host. Keys are the host's JSON keys; views read the ones listed
// here and receive any others unchanged.

export type PolicyId = 'pseudonymise' | 'passthrough' | 'ocr_mask' | 'fail_closed';
export type RouteAction = PolicyId;
export type OperatingMode = 'shortcut' | 'clipboard_manager' | 'kel_companion';
export type HistoryKind = 'clean' | 'scrubbed' | 'auto_rehydrated' | 'blocked';
export type EngineId = 'gliner2' | 'lfm3_mlx' | 'ollama_lfm3';
export type AlertKind = 'pii_removed' | 'pii_restored';
export type EnginePhase = 'not_installed' | 'installing' | 'starting' | 'running' | 'stopped' | 'error';

export interface FrontmostApp {
  identifier: string;
  name: string;
  os: string;
  windowTitle?: string | null;
}

export interface OverlayNotificationConfig {
  enabled: boolean;
  durationMs: number;
  position: string;
  style: string;
  deliveryMode: string;
}

export interface TierConfig {
  tier1PrimeEnabled: boolean;
  tier2GlinerEnabled: boolean;
  tier3LlmEnabled: boolean;
  tier3Backend: string;
  tier3OllamaModel: string | null;
  tier2Port?: number;
}

export interface TierRuntimeStatus {
  tier1AlwaysOn?: boolean;
  tier1Enabled?: boolean;
  tier2Enabled?: boolean;
  tier2GlinerServerLive: boolean;
  tier2ActiveLabel: string;
  tier3Enabled?: boolean;
  tier3Backend?: string;
  tier3Lfm3Live: boolean;
  tier3Gemma4Live: boolean;
  tier3OllamaLive: boolean;
  tier3OllamaModels: string[];
  tier3ActiveLabel: string;
  tier3ActiveModel?: string | null;
}

export interface TierRunTelemetry {
  tier?: string;
  name?: string;
  executed: boolean;
  status: string;
  engineDetail: string;
  elapsedUs: number;
  candidatesFound: number;
  acceptedSpans: string[];
  note: string | null;
}

export interface TierExecutionTrace {
  totalElapsedUs: number;
  tier1: TierRunTelemetry;
  tier2: TierRunTelemetry;
  tier3: TierRunTelemetry;
}

export interface ExposureCounters {
  clipboardRuns: number;
  totalSpansScrubbed: number;
  failClosedBlocks: number;
  ibanCount: number;
  ahvCount: number;
  uidCount: number;
  secretCount: number;
  cardCount: number;
  personCount: number;
  statutesPreserved: number;
  linkctxWithheld: number;
  autoRehydratedCount: number;
}

export interface DestinationRule {
  id: string;
  label: string;
  pattern: string;
  platform: string | null;
  action: RouteAction;
  builtIn?: boolean;
}

export interface DesktopStatus {
  version: string;
  os: string;
  safePasteShortcut: string;
  rehydrateShortcut: string;
  historyShortcut: string;
  operatingMode: OperatingMode;
  keldarDetected: boolean;
  socketPath?: string | null;
  autoScrubForExternalAi: boolean;
  autoRehydrateOnCopy: boolean;
  shieldArmed: boolean;
  policyMode: PolicyId;
  enableGeneralise: boolean;
  overlayNotifications: OverlayNotificationConfig;
  tiers: TierConfig;
  tierStatus: TierRuntimeStatus;
  lastTierTrace: TierExecutionTrace | null;
  gazetteer: string[];
  vaultSize: number;
  vaultShredded: boolean;
  historyCount?: number;
  rules: DestinationRule[];
  counters: ExposureCounters;
  frontmost?: FrontmostApp;
  lastEventSummary: string;
  shortcutWarnings?: string[];
}

export interface SanitizeSpanDto {
  start?: number;
  end?: number;
  placeholder: string;
  kind: string;
  layer: string;
  validator: string;
}

export interface SanitizeResponse {
  blocked: boolean;
  blockReason: string | null;
  sanitizedText: string;
  spans: SanitizeSpanDto[];
  keptStatutes: string[];
  invisibleCharsStripped?: number;
  elapsedUs: number;
  vaultSize: number;
  vaultShredded: boolean;
  counters: ExposureCounters;
  tierTrace: TierExecutionTrace;
}

export interface RehydrateResponse {
  text: string;
  restoredCount: number;
  withheldInLinks: number;
  refusedShredded: boolean;
}

export interface ClipboardActionResponse {
  ok?: boolean;
  summary: string;
  blocked: boolean;
  spansCount?: number;
  elapsedUs?: number;
  frontmost?: FrontmostApp;
  routeAction: RouteAction;
  sanitizedPreview: string | null;
}

export interface ClipboardHistoryDto {
  id: string;
  timestampSec: number;
  sourceApp: string;
  sourceIdentifier?: string;
  kind: HistoryKind;
  pinned: boolean;
  spanCount?: number;
  restoredCount: number;
  withheldLinks: number;
  detectedKinds: string[];
  safeTwin: string;
  realPreviewMasked: string;
  originalLength: number;
  hasDistinctReal: boolean;
}

export interface HudContext {
  targetApp: FrontmostApp;
  targetTrustedLocal: boolean;
  targetRoute: RouteAction;
  operatingMode?: OperatingMode;
  policyMode?: string;
  shieldArmed?: boolean;
  history: ClipboardHistoryDto[];
}

export interface VaultItemMeta {
  placeholder: string;
  kind: string;
  count: number;
  maskedPreview: string;
}

export interface EngineUnitStatus {
  id?: string;
  title?: string;
  modelRepo?: string;
  sizeHint: string;
  port: number;
  installed: boolean;
  running: boolean;
  managedByQuivra: boolean;
  phase: EnginePhase;
  progressPct: number;
  message: string;
  lastError: string | null;
}

export interface LocalEnginesOverview {
  enginesDir?: string;
  gliner2: EngineUnitStatus;
  lfm3Mlx: EngineUnitStatus;
  ollamaLfm3: EngineUnitStatus;
}

export interface ToastNotificationPayload {
  id: number;
  kind: string;
  title: string;
  subtitle: string;
  appName: string;
  tokenCount: number;
  byteDelta: number;
  safePreview: string | null;
  style: string;
  position: string;
  durationMs: number;
}

export interface ScanProgressPayload {
  stage: string;
  label: string;
}

/** A partial settings change: only the keys that change are present. */
export interface ShieldSettingsPatch {
  operatingMode?: OperatingMode;
  autoScrubForExternalAi?: boolean;
  autoRehydrateOnCopy?: boolean;
  shieldArmed?: boolean;
  policyMode?: string;
  enableGeneralise?: boolean;
  overlayNotifications?: Partial<OverlayNotificationConfig>;
  tier1PrimeEnabled?: boolean;
  tier2GlinerEnabled?: boolean;
  tier3LlmEnabled?: boolean;
  tier3Backend?: string;
  tier3OllamaModel?: string;
  tier2Port?: number;
  gazetteer?: string[];
}

export interface NewRuleInput {
  label: string;
  pattern: string;
  action: RouteAction;
}
