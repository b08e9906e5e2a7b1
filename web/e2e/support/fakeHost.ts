// What the stand-in host starts from: the status the Linux host reports at start, with two
// sample rules. The stand-in itself is in standInHost.ts.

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
  rules: [
    {
      id: 'local-office-ides',
      label: 'Local Office & Editors',
      pattern: 'libreoffice, code, org.gnome.texteditor',
      platform: 'Linux',
      action: 'passthrough',
      builtIn: true,
    },
    {
      id: 'frontier-ai-web',
      label: 'External AI Browsers',
      pattern: 'firefox, chromium, google-chrome',
      platform: 'Linux · Browsers',
      action: 'pseudonymise',
      builtIn: true,
    },
  ],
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

/** Runs inside the page: records every policy violation for the checks to read. */
export function recordPolicyViolations(): void {
  const seen: Array<{ directive: string; blocked: string }> = [];
  Object.defineProperty(window, '__policyViolations', { value: seen });
  document.addEventListener('securitypolicyviolation', (event) => {
    seen.push({ directive: event.effectiveDirective, blocked: event.blockedURI });
  });
}
