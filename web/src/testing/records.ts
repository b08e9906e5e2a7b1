// Host records for component tests, shaped as the Linux host writes them.

import type {
  ClipboardHistoryDto,
  DesktopStatus,
  EngineUnitStatus,
  ExposureCounters,
  HudContext,
  LocalEnginesOverview,
  SanitizeResponse,
  TierExecutionTrace,
  TierRunTelemetry,
} from '../api/types';
import { zeroCounters } from '../preview/sim/previewState';

export function counters(overrides: Partial<ExposureCounters> = {}): ExposureCounters {
  return { ...zeroCounters(), ...overrides };
}

export function telemetry(overrides: Partial<TierRunTelemetry> = {}): TierRunTelemetry {
  return {
    executed: true,
    status: 'ran',
    engineDetail: 'quivra-core L1–L7',
    elapsedUs: 420,
    candidatesFound: 0,
    acceptedSpans: [],
    note: null,
    ...overrides,
  };
}

export function trace(totalElapsedUs = 900): TierExecutionTrace {
  return {
    totalElapsedUs,
    tier1: telemetry({ acceptedSpans: ['[IBAN_1] · IBAN'], candidatesFound: 1 }),
    tier2: telemetry({ status: 'disabled', executed: false, elapsedUs: 0, engineDetail: 'Disabled by user' }),
    tier3: telemetry({ status: 'disabled', executed: false, elapsedUs: 0, engineDetail: 'Disabled by user' }),
  };
}

export function status(overrides: Partial<DesktopStatus> = {}): DesktopStatus {
  return {
    version: '0.1.6',
    os: 'linux',
    safePasteShortcut: 'Ctrl+Shift+V',
    rehydrateShortcut: 'Ctrl+Shift+R',
    historyShortcut: 'Ctrl+Shift+H',
    operatingMode: 'clipboard_manager',
    keldarDetected: false,
    socketPath: null,
    autoScrubForExternalAi: true,
    autoRehydrateOnCopy: true,
    shieldArmed: true,
    policyMode: 'pseudonymise',
    enableGeneralise: true,
    overlayNotifications: {
      enabled: true,
      durationMs: 3000,
      position: 'center',
      style: 'lightbox',
      deliveryMode: 'native_always',
    },
    tiers: {
      tier1PrimeEnabled: true,
      tier2GlinerEnabled: true,
      tier3LlmEnabled: false,
      tier3Backend: 'auto',
      tier3OllamaModel: null,
      tier2Port: 8192,
    },
    tierStatus: {
      tier2GlinerServerLive: false,
      tier2ActiveLabel: 'Built-in recogniser',
      tier3Lfm3Live: false,
      tier3Gemma4Live: false,
      tier3OllamaLive: false,
      tier3OllamaModels: [],
      tier3ActiveLabel: 'Ollama · auto',
    },
    lastTierTrace: null,
    gazetteer: ['Muster AG'],
    vaultSize: 0,
    vaultShredded: false,
    historyCount: 0,
    rules: [],
    counters: counters(),
    frontmost: { identifier: '', name: 'Desktop', os: 'linux', windowTitle: null },
    lastEventSummary: 'Mode 2 Active: Auto-Shield Clipboard Manager · Auto-Rehydrate ready',
    shortcutWarnings: [],
    ...overrides,
  };
}

export function engine(overrides: Partial<EngineUnitStatus> = {}): EngineUnitStatus {
  return {
    sizeHint: '~420 MB',
    port: 8192,
    installed: false,
    running: false,
    managedByQuivra: false,
    phase: 'not_installed',
    progressPct: 0,
    message: 'Not installed',
    lastError: null,
    ...overrides,
  };
}

export function engines(overrides: Partial<LocalEnginesOverview> = {}): LocalEnginesOverview {
  return {
    enginesDir: '/tmp/engines',
    gliner2: engine(),
    lfm3Mlx: engine({ port: 8189 }),
    ollamaLfm3: engine({ port: 11434, phase: 'stopped' }),
    ...overrides,
  };
}

export function scanAnswer(sanitizedText: string, overrides: Partial<SanitizeResponse> = {}): SanitizeResponse {
  return {
    blocked: false,
    blockReason: null,
    sanitizedText,
    spans: [],
    keptStatutes: [],
    invisibleCharsStripped: 0,
    elapsedUs: 800,
    vaultSize: 0,
    vaultShredded: false,
    counters: counters(),
    tierTrace: trace(),
    ...overrides,
  };
}

export function historyEntry(overrides: Partial<ClipboardHistoryDto> = {}): ClipboardHistoryDto {
  return {
    id: 'clip-1',
    timestampSec: 1_700_000_000,
    sourceApp: 'Text Editor',
    kind: 'scrubbed',
    pinned: false,
    restoredCount: 0,
    withheldLinks: 0,
    detectedKinds: ['IBAN'],
    safeTwin: 'Pay to [IBAN_1]',
    realPreviewMasked: 'Protected in volatile RAM (30 chars)',
    originalLength: 30,
    hasDistinctReal: true,
    ...overrides,
  };
}

export function hudContext(history: ClipboardHistoryDto[], overrides: Partial<HudContext> = {}): HudContext {
  return {
    targetApp: { identifier: 'org.libreoffice.writer', name: 'Word', os: 'linux', windowTitle: null },
    targetTrustedLocal: false,
    targetRoute: 'pseudonymise',
    operatingMode: 'clipboard_manager',
    policyMode: 'pseudonymise',
    shieldArmed: true,
    history,
    ...overrides,
  };
}
