// The browser preview: every host command simulated against one in-page state. Everything the
// page reaches outside itself (clocks, randomness, the clipboard, other windows) is passed in.

import type { CommandName } from '../../api/commandNames';
import type { HostEventHandlers, PreviewHints, PreviewRamEntry, ToastHandler } from '../../api/previewSeam';
import type {
  ClipboardActionResponse,
  DesktopStatus,
  FrontmostApp,
  HudContext,
  LocalEnginesOverview,
  RehydrateResponse,
  TierRuntimeStatus,
  VaultItemMeta,
} from '../../api/types';
import type { Unsubscribe } from '../../bridge/host';
import { FIRST_PRESET } from '../../shared/samplePresets';
import { rehydratePreview } from '../rehydrator';
import {
  aiCopyEntryFields,
  blockedEntryFields,
  makeEntry,
  pushEntry,
  scrubEntryFields,
  seedDemoHistory,
} from './historyEntries';
import { addRule, type AddRuleInput } from './previewRules';
import {
  HUD_WINDOW_NAME,
  LOCAL_CHAT_BUNDLE_ID,
  SYNC_CHANNEL,
  copyEntry,
  copyRecord,
  initialPreviewState,
  maskedPreview,
  type PreviewHistoryEntry,
  type PreviewState,
} from './previewState';
import { guessPlatform, modeStatusLabel, previewReceipt, sampleAlert } from './previewTexts';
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

export interface PreviewSimulator {
  invoke(command: CommandName, args: Record<string, unknown> | undefined, hints: PreviewHints): Promise<unknown>;
  listen(handlers: HostEventHandlers): Promise<Unsubscribe>;
  listenToast(handler: ToastHandler): Promise<Unsubscribe>;
  historySnapshot(): PreviewRamEntry[];
  /** The state itself, for tests that arrange a situation. */
  readonly state: PreviewState;
}

const HISTORY_NOT_FOUND = 'History entry not found.';
const STRICT_PASTE_TARGET = 'com.todesktop.230313mzl4w4u92';

function isEntry(value: unknown): value is PreviewHistoryEntry {
  if (value === null || typeof value !== 'object') return false;
  const { realText, record } = value as { realText?: unknown; record?: unknown };
  return typeof realText === 'string' && record !== null && typeof record === 'object' &&
    Array.isArray((record as { detectedKinds?: unknown }).detectedKinds);
}

function asText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function createPreviewSimulator(deps: PreviewDeps): PreviewSimulator {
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

  const sanitizeClipboard = async (strict: boolean): Promise<ClipboardActionResponse> => {
    let input = FIRST_PRESET.text;
    try {
      const text = await read();
      if (text !== null) input = text;
      else if (strict) throw new Error('The clipboard has no text.');
    } catch (reason) {
      if (strict) throw reason;
    }
    if (strict && (!state.shieldArmed || state.policyMode === 'passthrough')) {
      return {
        ok: true,
        summary: 'Clipboard is unredacted. Protection is paused.',
        blocked: false,
        spansCount: 0,
        elapsedUs: 0,
        frontmost: frontmost('Browser Preview'),
        routeAction: 'passthrough',
        sanitizedPreview: null,
      };
    }
    const response = scrub(input, null);
    state.counters.clipboardRuns += 1;
    if (!response.blocked) await write(response.sanitizedText, strict);
    state.statusSentence = response.blocked
      ? `BLOCKED · ${response.blockReason ?? ''}`
      : `Scrubbed ${response.spans.length} span(s) in ${(response.elapsedUs / 1000).toFixed(2)} ms`;
    return {
      ok: !response.blocked,
      summary: state.statusSentence,
      blocked: response.blocked,
      spansCount: response.spans.length,
      elapsedUs: response.elapsedUs,
      frontmost: frontmost('Browser Preview'),
      routeAction: response.blocked ? 'fail_closed' : 'pseudonymise',
      sanitizedPreview: response.blocked ? null : response.sanitizedText,
    };
  };

  const rehydrateClipboard = async (): Promise<ClipboardActionResponse> => {
    let input = FIRST_PRESET.aiReply;
    try {
      input = (await read()) ?? input;
    } catch {
      // Falls back to the sample reply.
    }
    const result = rehydrate(input);
    if (!result.refusedShredded) await write(result.text, false);
    state.statusSentence = result.refusedShredded
      ? 'Refused rehydrate: RAM vault shredded'
      : `Rehydrated ${result.restoredCount} token(s) · ${result.withheldInLinks} LinkCtx withheld`;
    return {
      ok: !result.refusedShredded,
      summary: state.statusSentence,
      blocked: result.refusedShredded,
      spansCount: result.restoredCount,
      elapsedUs: 120,
      frontmost: frontmost('Browser Preview'),
      routeAction: 'pseudonymise',
      sanitizedPreview: result.text,
    };
  };

  const applySettings = (patch: Record<string, unknown>): DesktopStatus => {
    const flag = (key: string, apply: (value: boolean) => void) => {
      if (typeof patch[key] === 'boolean') apply(patch[key]);
    };
    if (typeof patch.operatingMode === 'string' && patch.operatingMode !== '') state.operatingMode = patch.operatingMode;
    flag('autoScrubForExternalAi', (v) => (state.autoScrubForExternalAi = v));
    flag('autoRehydrateOnCopy', (v) => (state.autoRehydrateOnCopy = v));
    flag('shieldArmed', (v) => (state.shieldArmed = v));
    flag('enableGeneralise', (v) => (state.enableGeneralise = v));
    flag('tier1PrimeEnabled', (v) => (state.tier1 = v));
    flag('tier2GlinerEnabled', (v) => (state.tier2 = v));
    flag('tier3LlmEnabled', (v) => (state.tier3 = v));
    if (typeof patch.policyMode === 'string') state.policyMode = patch.policyMode;
    if (patch.overlayNotifications && typeof patch.overlayNotifications === 'object') {
      state.alerts = { ...state.alerts, ...(patch.overlayNotifications as object) };
    }
    if (typeof patch.tier3Backend === 'string' && patch.tier3Backend !== '') state.tier3Backend = patch.tier3Backend;
    if (typeof patch.tier3OllamaModel === 'string') state.tier3OllamaModel = patch.tier3OllamaModel === '' ? null : patch.tier3OllamaModel;
    if (typeof patch.tier2Port === 'number') state.tier2Port = patch.tier2Port;
    if (Array.isArray(patch.gazetteer)) state.gazetteer = patch.gazetteer as string[];
    state.statusSentence = `${modeStatusLabel(state.operatingMode)} · Shield ${state.shieldArmed ? 'armed' : 'paused'}`;
    return status();
  };

  const hudContext = (): HudContext => {
    try {
      const adopted = deps.openerHistory();
      if (Array.isArray(adopted)) state.history = adopted.filter(isEntry).map(copyEntry);
    } catch {
      // An opener from elsewhere or one already closed: keep our own history.
    }
    if (state.history.length === 0 && !state.shredded) seedDemoHistory(state, nowSec());
    return {
      targetApp: { identifier: 'com.google.chrome', name: 'Google Chrome (ChatGPT)', os: platform.os },
      targetTrustedLocal: false,
      targetRoute: 'pseudonymise',
      operatingMode: state.operatingMode as HudContext['operatingMode'],
      policyMode: state.policyMode,
      shieldArmed: state.shieldArmed,
      history: records(),
    };
  };

  const hudPaste = async (args: Record<string, unknown>, hints: PreviewHints): Promise<string> => {
    const entry = findEntry(args.id);
    if (entry.record.kind === 'blocked') throw new Error('Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).');
    const target = hints.target ?? { identifier: 'com.google.chrome', name: 'Google Chrome' };
    if (target.identifier === STRICT_PASTE_TARGET && entry.record.hasDistinctReal) {
      throw new Error(`Blocked paste into ${target.name} (Fail-Closed policy active).`);
    }
    const trusted = target.identifier === 'com.microsoft.word' || target.identifier === LOCAL_CHAT_BUNDLE_ID;
    const useTwin = args.forceSafeTwin === true || !trusted;
    await write(useTwin ? entry.record.safeTwin : entry.realText, hints.strict === true);
    return useTwin
      ? `Armed Safe Twin for ${target.name} (ready to paste)`
      : `Armed Enriched Real Data for ${target.name} (ready to paste)`;
  };

  const failEngine = (engineId: unknown): LocalEnginesOverview => {
    const key = engineId === 'gliner2' ? 'gliner2' : engineId === 'lfm3_mlx' ? 'lfm3Mlx' : 'ollamaLfm3';
    state.engines[key] = {
      ...state.engines[key],
      phase: 'error',
      progressPct: 0,
      message: 'Install Quivra.app (native macOS DMG) to download and run local weights on 127.0.0.1',
      lastError: 'Browser preview cannot spawn local Python/MLX processes.',
    };
    return engines();
  };

  const run = async (command: CommandName, args: Record<string, unknown>, hints: PreviewHints): Promise<unknown> => {
    const strict = hints.strict === true;
    switch (command) {
      case 'get_desktop_status':
        return status();
      case 'sanitize_text':
        return scrub(asText(args.input), typeof args.modeOverride === 'string' ? args.modeOverride : null);
      case 'rehydrate_text':
        return rehydrate(asText(args.input));
      case 'sanitize_clipboard_now':
        return sanitizeClipboard(strict);
      case 'rehydrate_clipboard_now':
        return rehydrateClipboard();
      case 'copy_text_local':
        await write(asText(args.text), strict);
        return null;
      case 'set_shield_settings':
        return applySettings((args.settings ?? {}) as Record<string, unknown>);
      case 'list_clipboard_history':
        return records();
      case 'copy_history_entry': {
        const entry = findEntry(args.id);
        if (entry.record.kind === 'blocked') throw new Error('Blocked entry cannot be copied (Layer-7 Fail-Closed policy).');
        const twin = args.useSafeTwin === true;
        await write(twin ? entry.record.safeTwin : entry.realText, strict);
        state.statusSentence = twin ? 'Copied Safe Twin (ready for ChatGPT/Claude)' : 'Copied Enriched Real Data (ready for Word/Outlook)';
        return state.statusSentence;
      }
      case 'toggle_pin_history':
        for (const entry of state.history) if (entry.record.id === args.id) entry.record.pinned = !entry.record.pinned;
        publish('Updated pinned status in volatile RAM');
        return records();
      case 'delete_history_entry':
        state.history = state.history.filter((entry) => entry.record.id !== args.id);
        publish('Removed clipboard entry from volatile RAM');
        return records();
      case 'clear_clipboard_history':
        state.history = [];
        state.statusSentence = 'Clipboard History zeroized in RAM';
        publish(state.statusSentence);
        return status();
      case 'simulate_ai_copy_rehydrate': {
        const reply = asText(args.aiReply);
        const result = rehydrate(reply);
        if (result.refusedShredded || result.restoredCount === 0) {
          throw new Error('No active SessionVault tokens matched; scrub a brief first.');
        }
        await write(result.text, false);
        const entry = makeEntry(state, aiCopyEntryFields(reply, result.text, result.restoredCount, result.withheldInLinks), nowSec());
        addEntry(entry);
        state.statusSentence = `Auto-rehydrated ${result.restoredCount} token(s) on copy (ready to paste into Word/Outlook · ${result.withheldInLinks} LinkCtx withheld)`;
        return copyRecord(entry.record);
      }
      case 'get_hud_context':
        return hudContext();
      case 'open_quick_paste_hud': {
        deps.bookkeeping();
        const query = new URLSearchParams({ mode: 'hud' });
        if (hints.theme) query.set('theme', hints.theme);
        if (hints.appearance) query.set('appearance', hints.appearance);
        deps.openWindow(`/?${query.toString()}`, HUD_WINDOW_NAME, 'width=560,height=460');
        return null;
      }
      case 'hide_quick_paste_hud':
        try {
          if (deps.hasOpener() || deps.windowName() === HUD_WINDOW_NAME) deps.closeWindow();
        } catch {
          // Closing is a courtesy; the browser may refuse it.
        }
        return null;
      case 'hud_paste_entry':
        return hudPaste(args, hints);
      case 'get_last_toast_payload':
        return null;
      case 'hide_toast_overlay':
        return null;
      case 'preview_clipboard_alert': {
        const payload = sampleAlert(args.kind, state.nextAlertId, state.alerts);
        state.nextAlertId += 1;
        for (const listener of [...alertListeners]) listener(payload);
        return null;
      }
      case 'update_destination_rule':
        for (const rule of state.rules) if (rule.id === args.id) rule.action = args.action as typeof rule.action;
        return state.rules.map((rule) => ({ ...rule }));
      case 'add_destination_rule':
        addRule(state.rules, (args.input ?? {}) as AddRuleInput, deps.nowMs());
        return state.rules.map((rule) => ({ ...rule }));
      case 'list_vault_metadata':
        return state.shredded
          ? []
          : state.vault.map<VaultItemMeta>((item) => ({
              placeholder: item.placeholder,
              kind: item.kind,
              count: item.count,
              maskedPreview: maskedPreview(item.value),
            }));
      case 'shred_vault':
        state.shredded = true;
        state.vault = [];
        state.history = [];
        state.statusSentence = 'RAM SessionVault & Clipboard History cryptographically zeroized (HTTP 410 Gone)';
        publish(state.statusSentence);
        return status();
      case 'reset_vault':
        state.shredded = false;
        state.vault = [];
        state.statusSentence = 'Fresh ephemeral in-RAM SessionVault allocated';
        return status();
      case 'probe_tier_engines':
        return tierStatus();
      case 'get_local_engines_status':
        return engines();
      case 'install_and_start_engine':
      case 'start_local_engine':
        return failEngine(args.engineId);
      case 'stop_local_engine':
      case 'uninstall_local_engine':
        return engines();
      case 'export_compliance_receipt':
        return previewReceipt(platform.os, state.operatingMode, state.policyMode, state.counters);
    }
  };

  return {
    state,
    invoke: (command, args, hints) => {
      try {
        return run(command, args ?? {}, hints);
      } catch (reason) {
        return Promise.reject(reason instanceof Error ? reason : new Error(String(reason)));
      }
    },
    listen: (handlers) => {
      const channel = deps.openChannel?.(SYNC_CHANNEL) ?? null;
      if (!channel) return Promise.resolve(() => {});
      channel.onmessage = (event) => {
        const data = event.data as { type?: unknown; sender?: unknown; history?: unknown; shredded?: unknown; summary?: unknown } | null;
        if (!data || data.type !== 'history-sync' || data.sender === windowId || !Array.isArray(data.history)) return;
        state.history = data.history.filter(isEntry).map(copyEntry);
        if (typeof data.shredded === 'boolean') state.shredded = data.shredded;
        handlers.onHistoryUpdated?.(typeof data.summary === 'string' ? data.summary : 'Clipboard RAM history synced');
      };
      return Promise.resolve(() => channel.close());
    },
    listenToast: (handler) => {
      alertListeners.add(handler);
      return Promise.resolve(() => alertListeners.delete(handler));
    },
    historySnapshot: () => state.history.map(copyEntry),
  };
}
