// A stand-in for the desktop host, injected before any page script when the test host is not
// built. It answers the status with what the Linux host reports and refuses everything else.

export const LINUX_STATUS = {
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
    tier1AlwaysOn: true,
    tier1Enabled: true,
    tier2Enabled: true,
    tier2GlinerServerLive: false,
    tier2ActiveLabel: 'Built-in recogniser',
    tier3Enabled: false,
    tier3Backend: 'auto',
    tier3Lfm3Live: false,
    tier3Gemma4Live: false,
    tier3OllamaLive: false,
    tier3OllamaModels: [],
    tier3ActiveLabel: 'Disabled',
    tier3ActiveModel: null,
  },
  lastTierTrace: null,
  gazetteer: [],
  vaultSize: 0,
  vaultShredded: false,
  historyCount: 0,
  rules: [],
  counters: {
    clipboardRuns: 0,
    totalSpansScrubbed: 12,
    failClosedBlocks: 1,
    ibanCount: 0,
    ahvCount: 0,
    uidCount: 0,
    secretCount: 0,
    cardCount: 0,
    personCount: 0,
    statutesPreserved: 0,
    linkctxWithheld: 0,
    autoRehydratedCount: 4,
  },
  frontmost: { identifier: '', name: 'Desktop', os: 'linux', windowTitle: null },
  lastEventSummary: 'Mode 2 Active: Auto-Shield Clipboard Manager · Auto-Rehydrate ready',
  shortcutWarnings: [],
};

/** Runs inside the page: must not reach anything outside its own body. */
export function installStandInHost(status: unknown): void {
  const host = Object.freeze({
    invoke(cmd: string) {
      if (cmd === 'get_desktop_status') return Promise.resolve(JSON.parse(JSON.stringify(status)));
      return Promise.reject(`Command ${cmd} not found`);
    },
    listen() {
      return Promise.resolve(() => {});
    },
  });
  Object.defineProperty(window, '__QUIVRA_HOST__', { value: host, writable: false });
}

/** Runs inside the page: records every policy violation for the checks to read. */
export function recordPolicyViolations(): void {
  const seen: Array<{ directive: string; blocked: string }> = [];
  Object.defineProperty(window, '__policyViolations', { value: seen });
  document.addEventListener('securitypolicyviolation', (event) => {
    seen.push({ directive: event.effectiveDirective, blocked: event.blockedURI });
  });
}
