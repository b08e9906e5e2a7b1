// The in-page state the browser preview works on: one per page load, nothing persisted.

import type {
  DestinationRule,
  ExposureCounters,
  LocalEnginesOverview,
  OverlayNotificationConfig,
  ClipboardHistoryDto,
  TierExecutionTrace,
} from '../../api/types';
import { SAMPLE_GAZETTEER_TERMS } from '../../shared/samplePresets';

export const LOCAL_CHAT_BUNDLE_ID = 'ch.veska.chat';
export const HISTORY_LIMIT = 80;
export const SYNC_CHANNEL = 'quivra-preview-ram-sync';
export const HUD_WINDOW_NAME = 'quivra-hud';

export interface PreviewHistoryEntry {
  realText: string;
  record: ClipboardHistoryDto;
}

export interface PreviewVaultEntry {
  placeholder: string;
  value: string;
  kind: string;
  count: number;
}

export interface PreviewState {
  operatingMode: string;
  autoScrubForExternalAi: boolean;
  autoRehydrateOnCopy: boolean;
  shieldArmed: boolean;
  enableGeneralise: boolean;
  policyMode: string;
  tier1: boolean;
  tier2: boolean;
  tier3: boolean;
  tier3Backend: string;
  tier3OllamaModel: string | null;
  tier2Port: number;
  gazetteer: string[];
  shredded: boolean;
  statusSentence: string;
  vault: PreviewVaultEntry[];
  history: PreviewHistoryEntry[];
  nextHistoryNumber: number;
  lastTrace: TierExecutionTrace | null;
  counters: ExposureCounters;
  alerts: OverlayNotificationConfig;
  nextAlertId: number;
  rules: DestinationRule[];
  engines: LocalEnginesOverview;
}

export function zeroCounters(): ExposureCounters {
  return {
    clipboardRuns: 0,
    totalSpansScrubbed: 0,
    failClosedBlocks: 0,
    ibanCount: 0,
    ahvCount: 0,
    uidCount: 0,
    secretCount: 0,
    cardCount: 0,
    personCount: 0,
    statutesPreserved: 0,
    linkctxWithheld: 0,
    autoRehydratedCount: 0,
  };
}

function builtInRules(): DestinationRule[] {
  const rule = (id: string, label: string, pattern: string, platform: string, action: DestinationRule['action']) => ({
    id,
    label,
    pattern,
    platform,
    action,
    builtIn: true,
  });
  return [
    rule('veska-local', 'VESKA Local Chat', `${LOCAL_CHAT_BUNDLE_ID}, veska.exe`, 'macOS · Windows', 'passthrough'),
    rule(
      'local-office-ides',
      'Local Office & IDEs (Word, Excel, Pages, Obsidian, VS Code, Xcode)',
      'com.microsoft.word, winword.exe, com.microsoft.excel, excel.exe, com.apple.iwork.pages, com.apple.dt.xcode, com.microsoft.vscode, code.exe, md.obsidian, obsidian.exe',
      'macOS · Windows',
      'passthrough',
    ),
    rule(
      'frontier-ai-web',
      'External AI Browsers & Desktop AI (Chrome, Safari, Edge, Arc, Brave, Firefox, ChatGPT, Claude)',
      'com.google.chrome, chrome.exe, com.apple.safari, company.thebrowser.browser, arc.exe, com.brave.browser, brave.exe, com.microsoft.edgemac, msedge.exe, org.mozilla.firefox, firefox.exe, com.openai.chat, chatgpt.exe, com.anthropic.claudefordesktop, claude.exe',
      'macOS · Windows · Browsers',
      'pseudonymise',
    ),
    rule(
      'chat-mail-ocr',
      'Slack, Microsoft Teams, Mail & Messengers (Text + Screenshot Gate)',
      'com.tinyspeck.slackmacgap, slack.exe, com.microsoft.teams2, ms-teams.exe, teams.exe, com.microsoft.outlook, outlook.exe, olk.exe, com.apple.mail, ru.keepcoder.telegram, telegram.exe, net.whatsapp.whatsapp, whatsapp.exe, com.hnc.discord, discord.exe',
      'macOS · Windows',
      'ocr_mask',
    ),
    rule(
      'swiss-strict-bank',
      'Swiss Banking & Legal Strict Gate (Art. 321 StGB / Art. 47 BankG)',
      'com.todesktop.230313mzl4w4u92, cursor.exe, ai.perplexity.mac, perplexity.exe',
      'Global Fail-Closed Policy',
      'fail_closed',
    ),
  ];
}

function initialEngines(): LocalEnginesOverview {
  const unit = (id: string, title: string, modelRepo: string, sizeHint: string, port: number, phase: 'not_installed' | 'stopped', message: string) => ({
    id,
    title,
    modelRepo,
    sizeHint,
    port,
    installed: false,
    running: false,
    managedByQuivra: false,
    phase,
    progressPct: 0,
    message,
    lastError: null,
  });
  return {
    enginesDir: '~/.quivra/engines',
    gliner2: unit('gliner2', 'GLiNER2-PII Multilingual NER', 'fastino/gliner2-privacy-filter-PII-multi', '~420 MB', 8192, 'not_installed', 'Not installed · 1-Click downloads weights once to ~/.quivra/engines/'),
    lfm3Mlx: unit('lfm3_mlx', 'LiquidAI LFM3-1.7B (MLX 4-bit)', 'LiquidAI/LFM3-1.7B-MLX-4bit', '~0.97 GB', 8189, 'not_installed', 'Not installed · 1-Click downloads MLX 4-bit weights once (~0.97 GB)'),
    ollamaLfm3: unit('ollama_lfm3', 'Ollama LFM3 (127.0.0.1:11434)', 'lfm3', '~1.1 GB', 11434, 'stopped', 'Ollama not running on 127.0.0.1:11434'),
  };
}

export function initialPreviewState(): PreviewState {
  return {
    operatingMode: 'clipboard_manager',
    autoScrubForExternalAi: true,
    autoRehydrateOnCopy: true,
    shieldArmed: true,
    enableGeneralise: true,
    policyMode: 'pseudonymise',
    tier1: true,
    tier2: true,
    tier3: false,
    tier3Backend: 'auto',
    tier3OllamaModel: null,
    tier2Port: 8192,
    gazetteer: [...SAMPLE_GAZETTEER_TERMS],
    shredded: false,
    statusSentence: 'Mode 2 Active: Auto-Shield Clipboard Manager · Auto-Rehydrate on Copy ready',
    vault: [],
    history: [],
    nextHistoryNumber: 1,
    lastTrace: null,
    counters: zeroCounters(),
    alerts: { enabled: true, durationMs: 3000, position: 'center', style: 'lightbox', deliveryMode: 'native_always' },
    nextAlertId: 1,
    rules: builtInRules(),
    engines: initialEngines(),
  };
}

export function copyEntry(entry: PreviewHistoryEntry): PreviewHistoryEntry {
  return { realText: entry.realText, record: copyRecord(entry.record) };
}

export function copyRecord(record: ClipboardHistoryDto): ClipboardHistoryDto {
  return { ...record, detectedKinds: [...record.detectedKinds] };
}

/** "Protected in volatile RAM (n chars)", counting characters, not code units. */
export function maskedPreview(text: string): string {
  return `Protected in volatile RAM (${Array.from(text).length} chars)`;
}
