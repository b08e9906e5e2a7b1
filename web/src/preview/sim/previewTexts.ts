// Texts the preview builds from its state: the platform guess, mode labels, the receipt and the
// sample alerts.

import type { ExposureCounters, OverlayNotificationConfig, ToastNotificationPayload } from '../../api/types';

export interface PlatformGuess {
  os: string;
  safePaste: string;
  rehydrate: string;
  history: string;
}

const CTRL_KEYS = { safePaste: 'Ctrl+Shift+V', rehydrate: 'Ctrl+Shift+R', history: 'Ctrl+Shift+H' };

export function guessPlatform(userAgent: string): PlatformGuess {
  const agent = userAgent.toLowerCase();
  if (agent.includes('win')) return { os: 'windows (preview)', ...CTRL_KEYS };
  if (agent.includes('linux')) return { os: 'linux (preview)', ...CTRL_KEYS };
  return { os: 'macos (preview)', safePaste: '⌘⇧V', rehydrate: '⌘⇧R', history: '⌘⇧H' };
}

export function modeStatusLabel(mode: string): string {
  if (mode === 'shortcut') return 'Mode 1: Shortcut Shield';
  if (mode === 'kel_companion') return 'Mode 3: KELDAR Companion Engine (Local IPC)';
  return 'Mode 2: Auto-Shield Clipboard Manager';
}

function receiptModeLabel(mode: string): string {
  if (mode === 'shortcut') return 'Mode 1 (Shortcut Shield)';
  if (mode === 'kel_companion') return 'Mode 3 (KELDAR Companion Engine via Local IPC)';
  return 'Mode 2 (Auto-Shield Clipboard Manager)';
}

const RECEIPT_COUNTS: ReadonlyArray<[string, keyof ExposureCounters]> = [
  ['Clipboard Shield Runs', 'clipboardRuns'],
  ['Total Sensitive Spans Scrubbed', 'totalSpansScrubbed'],
  ['Auto-Rehydrated AI Tokens Restored', 'autoRehydratedCount'],
  ['Layer-7 Fail-Closed Blocks', 'failClosedBlocks'],
  ['IBANs Redacted (ISO 13616 MOD-97)', 'ibanCount'],
  ['Swiss AHV-13 Redacted (EAN-13)', 'ahvCount'],
  ['Swiss UID Redacted (BFS Mod-11)', 'uidCount'],
  ['Payment Cards Redacted (Luhn 13-19)', 'cardCount'],
  ['Secrets / Credentials / Base64 Scrubbed', 'secretCount'],
  ['Public Legal Citations Preserved (BGE / Art.)', 'statutesPreserved'],
  ['LinkCtx Exfiltration Attempts Withheld', 'linkctxWithheld'],
];

export function previewReceipt(os: string, mode: string, policy: string, counters: ExposureCounters): string {
  return [
    '# Quivra — Local Zero-Egress Exposure Prevented Dossier',
    '',
    `- Workstation OS: ${os}`,
    `- Operating Mode: ${receiptModeLabel(mode)}`,
    '- Architecture: Browser preview pipeline in page memory (0 bytes of network egress); install the native Quivra application for the full local engine',
    `- Active Policy Mode: ${policy}`,
    '- Statutory Scope: Art. 321 StGB · Art. 47 BankG · revDSG · FINMA 2023/1',
    '',
    '## Aggregate Protection Counts (Zero Raw PII Recorded)',
    ...RECEIPT_COUNTS.map(([label, key]) => `- ${label}: ${counters[key]}`),
  ].join('\n');
}

type SampleAlert = Pick<ToastNotificationPayload, 'kind' | 'title' | 'subtitle' | 'appName' | 'tokenCount' | 'byteDelta' | 'safePreview'>;

const SAMPLE_ALERTS: Record<'pii_restored' | 'blocked' | 'pii_removed', SampleAlert> = {
  pii_restored: {
    kind: 'pii_restored',
    title: 'PII Restored',
    subtitle: '3 private values re-added locally · ready to paste (⌘V)',
    appName: 'Obsidian',
    tokenCount: 3,
    byteDelta: 48,
    safePreview: null,
  },
  blocked: {
    kind: 'blocked',
    title: 'Clipboard Blocked',
    subtitle: 'Blocked under Art. 321 StGB / Art. 47 BankG Fail-Closed policy',
    appName: 'Claude',
    tokenCount: 0,
    byteDelta: -128,
    safePreview: null,
  },
  pii_removed: {
    kind: 'pii_removed',
    title: 'PII Removed',
    subtitle: '4 sensitive details scrubbed in 0.42 ms',
    appName: 'Claude',
    tokenCount: 4,
    byteDelta: -34,
    safePreview: 'Klientin [PERSON_1] ([AHV_1]) überweist ab [IBAN_1] an [ORG_1].',
  },
};

export function sampleAlert(kind: unknown, id: number, settings: OverlayNotificationConfig): ToastNotificationPayload {
  const sample = kind === 'pii_restored' || kind === 'blocked' ? SAMPLE_ALERTS[kind] : SAMPLE_ALERTS.pii_removed;
  return { id, ...sample, style: settings.style, position: settings.position, durationMs: settings.durationMs };
}
