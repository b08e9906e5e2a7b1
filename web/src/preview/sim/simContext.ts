// What every command area of the preview shares: the one in-page state, the clipboard, the
// history broadcast and the records built from the state.

import type { CommandName } from '../../api/commandNames';
import type { PreviewHints, ToastHandler } from '../../api/previewSeam';
import type {
  DesktopStatus,
  FrontmostApp,
  LocalEnginesOverview,
  RehydrateResponse,
  TierRuntimeStatus,
} from '../../api/types';
import { rehydratePreview } from '../rehydrator';
import { blockedEntryFields, makeEntry, pushEntry, scrubEntryFields } from './historyEntries';
import {
  SYNC_CHANNEL,
  copyEntry,
  copyRecord,
  initialPreviewState,
  type PreviewHistoryEntry,
} from './previewState';
import { guessPlatform } from './previewTexts';
import { simulateScrub } from './simulatedScrub';

export interface ClipboardLike {
  readText(): Promise<string>;
  writeText(text: string): Promise<void>;
}

export interface ChannelLike {
  postMessage(message: unknown): void;
  close(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export interface PreviewDeps {
  /** Wall clock in milliseconds since the epoch. */
  nowMs: () => number;
  /** High-resolution clock for measured times. */
  monotonicMs: () => number;
  random: () => number;
  userAgent: string;
  clipboard: ClipboardLike | null;
  /** Null when the browser has no broadcast channel. */
  openChannel: ((name: string) => ChannelLike) | null;
  /** The opener window's history global, when this window has an opener. */
  openerHistory: () => unknown;
  openWindow: (url: string, name: string, features: string) => void;
  closeWindow: () => void;
  windowName: () => string;
  hasOpener: () => boolean;
  /** Refreshes the page global that hands the history to other windows. */
  bookkeeping: () => void;
}

const HISTORY_NOT_FOUND = 'History entry not found.';

export function isEntry(value: unknown): value is PreviewHistoryEntry {
  if (value === null || typeof value !== 'object') return false;
  const { realText, record } = value as { realText?: unknown; record?: unknown };
  return typeof realText === 'string' && record !== null && typeof record === 'object' &&
    Array.isArray((record as { detectedKinds?: unknown }).detectedKinds);
}

export function asText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function createSimContext(deps: PreviewDeps) {
  const state = initialPreviewState();
  const platform = guessPlatform(deps.userAgent);
  const windowId = `win-${deps.nowMs()}-${Array.from({ length: 8 }, () => Math.floor(deps.random() * 36).toString(36)).join('')}`;
  const alertListeners = new Set<ToastHandler>();
  const nowSec = () => Math.floor(deps.nowMs() / 1000);
  const frontmost = (name: string): FrontmostApp => ({ identifier: 'browser.preview', name, os: platform.os });

  const publish = (summary = 'Clipboard RAM history updated'): void => {
    try {
      deps.bookkeeping();
      const channel = deps.openChannel?.(SYNC_CHANNEL);
      if (!channel) return;
      try {
        channel.postMessage({
          type: 'history-sync',
          sender: windowId,
          shredded: state.shredded,
          history: state.history.map(copyEntry),
          summary,
        });
      } finally {
        channel.close();
      }
    } catch {
      // Another window simply misses this update.
    }
  };

  const addEntry = (entry: PreviewHistoryEntry): void => {
    if (pushEntry(state, entry)) publish('New clipboard entry in volatile RAM');
  };

  const write = async (text: string, strict: boolean): Promise<void> => {
    try {
      if (!deps.clipboard) throw new Error('The browser offers no clipboard.');
      await deps.clipboard.writeText(text);
    } catch (reason) {
      if (strict) throw reason instanceof Error ? reason : new Error(String(reason));
    }
  };

  /** The clipboard text, or null when it is empty; read errors pass through. */
  const read = async (): Promise<string | null> => {
    if (!deps.clipboard) throw new Error('The browser offers no clipboard.');
    const text = await deps.clipboard.readText();
    return text === '' ? null : text;
  };

  const tierStatus = (): TierRuntimeStatus => ({
    tier1AlwaysOn: state.tier1,
    tier1Enabled: state.tier1,
    tier2Enabled: state.tier2,
    tier2GlinerServerLive: false,
    tier2ActiveLabel: state.tier2 ? 'Built-In Multilingual NER (Addresses · Orgs · Names · Dossiers)' : 'Disabled (Tier 1 Prime only)',
    tier3Enabled: state.tier3,
    tier3Backend: state.tier3Backend,
    tier3Lfm3Live: false,
    tier3Gemma4Live: false,
    tier3OllamaLive: false,
    tier3OllamaModels: [],
    tier3ActiveLabel: state.tier3 ? 'Offline in browser preview (install native Quivra.app)' : 'Disabled (opt-in semantic audit)',
    tier3ActiveModel: null,
  });

  const status = (): DesktopStatus => ({
    version: '0.1.6',
    os: platform.os,
    safePasteShortcut: platform.safePaste,
    rehydrateShortcut: platform.rehydrate,
    historyShortcut: platform.history,
    operatingMode: state.operatingMode as DesktopStatus['operatingMode'],
    keldarDetected: false,
    socketPath: '~/Library/Application Support/Quivra/NativeIPC/quivra.sock',
    autoScrubForExternalAi: state.autoScrubForExternalAi,
    autoRehydrateOnCopy: state.autoRehydrateOnCopy,
    shieldArmed: state.shieldArmed,
    policyMode: state.policyMode as DesktopStatus['policyMode'],
    enableGeneralise: state.enableGeneralise,
    overlayNotifications: { ...state.alerts },
    tiers: {
      tier1PrimeEnabled: state.tier1,
      tier2GlinerEnabled: state.tier2,
      tier3LlmEnabled: state.tier3,
      tier3Backend: state.tier3Backend,
      tier3OllamaModel: state.tier3OllamaModel,
      tier2Port: state.tier2Port,
    },
    tierStatus: tierStatus(),
    lastTierTrace: state.lastTrace,
    gazetteer: [...state.gazetteer],
    vaultSize: state.shredded ? 0 : state.vault.length,
    vaultShredded: state.shredded,
    historyCount: state.history.length,
    rules: state.rules.map((rule) => ({ ...rule })),
    counters: { ...state.counters },
    frontmost: { identifier: 'browser.preview', name: 'Quivra Preview', os: platform.os },
    lastEventSummary: state.statusSentence,
    shortcutWarnings: [],
  });

  const engines = (): LocalEnginesOverview => ({
    enginesDir: state.engines.enginesDir,
    gliner2: { ...state.engines.gliner2 },
    lfm3Mlx: { ...state.engines.lfm3Mlx },
    ollamaLfm3: { ...state.engines.ollamaLfm3 },
  });

  const records = () => state.history.map((entry) => copyRecord(entry.record));

  const scrub = (input: string, policyOverride: string | null) => {
    const outcome = simulateScrub(state, input, policyOverride, deps.monotonicMs);
    if (state.operatingMode === 'clipboard_manager' && input.trim() !== '') {
      if (outcome.failClosed) addEntry(makeEntry(state, blockedEntryFields(), nowSec()));
      else if (!outcome.response.blocked) {
        addEntry(makeEntry(state, scrubEntryFields(input, outcome.response.sanitizedText, outcome.kinds), nowSec()));
      }
    }
    return outcome.response;
  };

  const rehydrate = (input: string): RehydrateResponse => {
    if (state.shredded) return { text: input, restoredCount: 0, withheldInLinks: 0, refusedShredded: true };
    const result = rehydratePreview(input, state.vault);
    state.counters.linkctxWithheld += result.withheldCount;
    state.counters.autoRehydratedCount += result.restoredCount;
    return {
      text: result.segments.map((segment) => segment.text).join(''),
      restoredCount: result.restoredCount,
      withheldInLinks: result.withheldCount,
      refusedShredded: false,
    };
  };

  const findEntry = (id: unknown): PreviewHistoryEntry => {
    const entry = state.history.find((candidate) => candidate.record.id === id);
    if (!entry) throw new Error(HISTORY_NOT_FOUND);
    return entry;
  };

  return {
    deps,
    state,
    platform,
    windowId,
    alertListeners,
    nowSec,
    frontmost,
    publish,
    addEntry,
    write,
    read,
    tierStatus,
    status,
    engines,
    records,
    scrub,
    rehydrate,
    findEntry,
  };
}

export type SimContext = ReturnType<typeof createSimContext>;

/** One command's body: its arguments (an empty record when none) and the preview-only hints. */
export type CommandHandler = (args: Record<string, unknown>, hints: PreviewHints) => unknown;
export type CommandTable = Record<CommandName, CommandHandler>;
