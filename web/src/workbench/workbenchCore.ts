// The main window's state and operations, apart from any layout. Answers may arrive in any order:
// a scan answer counts only while no newer scan or file read has started, and the four answers of
// a refresh only while no newer refresh has started.

import type { Unsubscribe } from '../bridge/host';
import { isHostPresent } from '../bridge/host';
import * as api from '../api/commands';
import { errorText } from '../api/errorText';
import { subscribeHostEvents } from '../api/events';
import type { HostEventHandlers } from '../api/previewSeam';
import type {
  ClipboardActionResponse,
  DesktopStatus,
  EngineId,
  LocalEnginesOverview,
  OperatingMode,
  PolicyId,
  RouteAction,
  ScanProgressPayload,
  ShieldSettingsPatch,
} from '../api/types';
import type { Appearance, ThemeId } from '../shared/themes';
import { readFileText } from './readFileText';
import { FIRST_PRESET, findPreset } from '../shared/samplePresets';
import type { SectionId, WorkbenchState } from './workbenchState';
import * as text from './workbenchText';
import { downloadReceipt } from './receiptDownload';

export const TYPING_DELAY_MS = 90;
export const COPIED_LABEL_MS = 1600;

/** What a scan ended with: its answer shown, its error shown, or dropped for a newer one. */
export type ScanOutcome = 'shown' | 'failed' | 'stale';

export interface WorkbenchCore {
  current(): WorkbenchState;
  /** Sets view-only values (section, search, form fields, …) without calling the host. */
  set(patch: Partial<WorkbenchState>): void;
  setTheme(theme: ThemeId, appearance: Appearance): void;
  /** Runs the mount sequence; returns the unmount clean-up. */
  mount(): () => void;
  /** Drops the answers of every scan and file read started so far. */
  invalidateScans(): void;
  /** Drops the answers of every refresh started so far. */
  invalidateRefreshes(): void;
  cancelPendingScan(): void;
  /** A typed scan is waiting for the typing pause. */
  scanPending(): boolean;

  refresh(): Promise<void>;
  scan(input: string, policy?: PolicyId | null): Promise<ScanOutcome>;
  /** Stores typed text and scans it once typing has paused for `delayMs`. */
  editText(input: string, delayMs?: number): void;
  rescan(): Promise<ScanOutcome>;
  setOperatingMode(mode: OperatingMode): Promise<void>;
  setExternalAiGuard(on: boolean): Promise<void>;
  setAutoRehydrate(on: boolean): Promise<void>;
  toggleShield(): Promise<void>;
  setPolicy(policy: PolicyId): Promise<void>;
  setGeneralise(on: boolean): Promise<void>;
  setTier1(on: boolean): Promise<void>;
  setAllTiers(on: boolean): Promise<void>;
  setTier2(on: boolean): Promise<void>;
  setTier3(on: boolean): Promise<void>;
  setTier3Backend(backend: string): Promise<void>;
  setOllamaModel(model: string): Promise<void>;
  applyGazetteer(): Promise<void>;
  installEngine(id: EngineId): Promise<void>;
  startEngine(id: EngineId): Promise<void>;
  stopEngine(id: EngineId): Promise<void>;
  uninstallEngine(id: EngineId): Promise<void>;
  reprobeEngines(): Promise<void>;
  scrubClipboard(): Promise<void>;
  rehydrateClipboard(): Promise<void>;
  loadSample(id: string): Promise<void>;
  openFile(file: File): Promise<void>;
  copyWithFeedback(value: string, key: string, message: string): Promise<void>;
  copyHistoryEntry(id: string, safeTwin: boolean): Promise<void>;
  testAiCopy(): Promise<void>;
  rehydrateLocally(): Promise<void>;
  shred(): Promise<void>;
  updateRule(id: string, action: RouteAction): Promise<void>;
  addRule(): Promise<void>;
  generateReceipt(): Promise<void>;
  exportReceipt(): Promise<void>;
  clearHistory(): Promise<void>;
  togglePin(id: string): Promise<void>;
  deleteEntry(id: string): Promise<void>;
  openQuickPaste(): Promise<void>;
  selectSection(section: SectionId): void;
}

type Patch = Partial<WorkbenchState> | ((state: WorkbenchState) => Partial<WorkbenchState>);

/**
 * Builds the workbench over a state record. `publish` receives every new record; the core keeps
 * the latest one itself, so operations always read what was last written, rendered or not.
 */
export function createWorkbenchCore(
  initial: WorkbenchState,
  publish: (state: WorkbenchState) => void,
  initialTheme: ThemeId,
): WorkbenchCore {
  let state = initial;
  let theme: ThemeId = initialTheme;
  let appearance: Appearance = 'light';
  let scanSeq = 0;
  let refreshSeq = 0;
  let debounce: ReturnType<typeof setTimeout> | null = null;
  let copyTimer: ReturnType<typeof setTimeout> | null = null;
  let phases: text.EnginePhases = { ...text.NO_ENGINE_PHASES };

  const update = (patch: Patch) => {
    const change = typeof patch === 'function' ? patch(state) : patch;
    state = { ...state, ...change };
    publish(state);
  };

  const cancelPendingScan = () => {
    if (debounce !== null) clearTimeout(debounce);
    debounce = null;
  };

  const refresh = async () => {
    const seq = ++refreshSeq;
    let answers;
    try {
      answers = await Promise.all([
        api.getDesktopStatus(),
        api.listVaultMetadata(),
        api.listClipboardHistory(),
        api.getLocalEnginesStatus(),
      ]);
    } catch {
      return;
    }
    if (seq !== refreshSeq) return;
    const [status, vault, history, engines] = answers;
    phases = text.enginePhases(engines);
    update({ status, vault, history, engines });
  };

  const scan = async (input: string, policy: PolicyId | null = null): Promise<ScanOutcome> => {
    cancelPendingScan();
    const seq = ++scanSeq;
    update({
      scanError: null,
      scanning: true,
      stageLabel: text.scanStageLabel(policy, state.status),
    });
    let result;
    try {
      result = await api.sanitizeText(input, policy);
    } catch (reason) {
      if (seq !== scanSeq) return 'stale';
      const shown = errorText(reason);
      update({ scanning: false, stageLabel: null, scanError: shown, message: shown });
      return 'failed';
    }
    if (seq !== scanSeq) return 'stale';
    update((current) => ({
      scanResult: { ...result, workspaceInput: input },
      scanning: false,
      stageLabel: null,
      // The scan already carries what it changed; no further status request is needed.
      status: current.status && {
        ...current.status,
        vaultSize: result.vaultSize,
        vaultShredded: result.vaultShredded,
        counters: result.counters,
        lastTierTrace: result.tierTrace,
      },
    }));
    Promise.all([api.listVaultMetadata(), api.listClipboardHistory()]).then(
      ([vault, history]) => {
        if (seq === scanSeq) update({ vault, history });
      },
      () => {},
    );
    return 'shown';
  };

  const editText = (input: string, delayMs = TYPING_DELAY_MS) => {
    update({ editorText: input });
    cancelPendingScan();
    debounce = setTimeout(() => {
      debounce = null;
      void scan(input);
    }, delayMs);
  };

  /** Sends a settings change; the returned status replaces the held one. Failures show nothing. */
  const patchSettings = async (patch: ShieldSettingsPatch): Promise<DesktopStatus | null> => {
    try {
      const status = await api.setShieldSettings(patch);
      update({ status });
      return status;
    } catch {
      return null;
    }
  };

  const patchThenScan = async (patch: ShieldSettingsPatch, message?: (status: DesktopStatus) => string) => {
    const status = await patchSettings(patch);
    if (!status) return;
    if (message) update({ message: message(status) });
    await scan(state.editorText, status.policyMode);
  };

  const patchWithMessage = async (patch: ShieldSettingsPatch, message: (status: DesktopStatus) => string) => {
    const status = await patchSettings(patch);
    if (status) update({ message: message(status) });
  };

  const showFailure = (reason: unknown) => update({ message: errorText(reason) });

  // An engine command's refusal is shown as the message and beside that engine's controls.
  const engineCommand = async <T>(id: EngineId, command: () => Promise<T>): Promise<T | null> => {
    update((current) => (current.engineFailure?.id === id ? { engineFailure: null } : {}));
    try {
      return await command();
    } catch (reason) {
      const shown = errorText(reason);
      update({ message: shown, engineFailure: { id, text: shown } });
      return null;
    }
  };

  const markCopied = (key: string) => {
    if (copyTimer !== null) clearTimeout(copyTimer);
    update({ copiedKey: key });
    copyTimer = setTimeout(() => {
      copyTimer = null;
      if (state.copiedKey === key) update({ copiedKey: null });
    }, COPIED_LABEL_MS);
  };

  const afterEngineChange = async (engines: LocalEnginesOverview) => {
    update({ engines });
    try {
      const tierStatus = await api.probeTierEngines();
      update((current) => ({ status: current.status && { ...current.status, tierStatus } }));
    } catch {
      // The probe only refines the status; the engine change itself is already shown.
    }
  };

  const onEngineProgress = async (overview: LocalEnginesOverview) => {
    const before = phases;
    phases = text.enginePhases(overview);
    update({ engines: overview });
    const switchOn = text.engineSwitchOn(before, phases);
    if (!switchOn) return;
    cancelPendingScan();
    const status = await patchSettings(switchOn.patch);
    if (!status) return;
    update({ message: switchOn.message });
    if (state.editorText.trim() !== '') await scan(state.editorText, status.policyMode);
  };

  const handlers = (isActive: () => boolean): HostEventHandlers => ({
    onClipboardEvent: (payload: ClipboardActionResponse) => {
      if (!isActive()) return;
      update({
        ...(theme === 'pure' ? { clipboardResult: payload } : {}),
        message: payload.summary,
      });
      void refresh();
    },
    onHistoryUpdated: (summary: string) => {
      if (!isActive()) return;
      update({ message: summary });
      void refresh();
    },
    onOpenView: (view: string) => {
      if (isActive() && view === 'history') update({ section: 'history' });
    },
    onEngineProgress: (overview: LocalEnginesOverview) => {
      if (isActive()) void onEngineProgress(overview);
    },
    onScanProgress: (progress: ScanProgressPayload) => {
      if (isActive() && progress.stage !== 'done') update({ stageLabel: progress.label });
    },
  });

  const mount = () => {
    let active = true;
    let unsubscribe: Unsubscribe | null = null;
    const isActive = () => active;
    void (async () => {
      let status: DesktopStatus;
      let engines: LocalEnginesOverview;
      try {
        [status, engines] = await Promise.all([api.getDesktopStatus(), api.getLocalEnginesStatus()]);
      } catch {
        // Without a status there is nothing to show or subscribe to.
        return;
      }
      if (!active) return;
      phases = text.enginePhases(engines);
      update({ status, engines, gazetteerField: (status.gazetteer ?? []).join(', ') });
      if (isHostPresent()) await refresh();
      else void scan(FIRST_PRESET.text, status.policyMode);
      if (!active) return;
      try {
        const received = await subscribeHostEvents(handlers(isActive));
        if (active) unsubscribe = received;
        else received();
      } catch {
        // No live updates; the view still works by its own requests.
      }
    })();
    return () => {
      active = false;
      cancelPendingScan();
      if (copyTimer !== null) clearTimeout(copyTimer);
      copyTimer = null;
      unsubscribe?.();
      unsubscribe = null;
    };
  };

  const generateReceipt = async () => {
    try {
      const receipt = await api.exportComplianceReceipt();
      update({ receipt, message: 'Generated zero-PII Swiss Exposure Receipt' });
    } catch {
      // Not shown; the placeholder keeps inviting a retry.
    }
  };

  const copyWithFeedback = async (value: string, key: string, message: string) => {
    try {
      await api.copyTextLocal(value);
    } catch {
      return;
    }
    markCopied(key);
    update({ message });
  };

  return {
    current: () => state,
    set: (patch) => update(patch),
    setTheme(nextTheme, nextAppearance) {
      const previous = theme;
      theme = nextTheme;
      appearance = nextAppearance;
      // The pure layout shows the scan of the current text; bring it up to date on the way in.
      const editor = state.editorText;
      if (previous !== 'pure' && nextTheme === 'pure' && editor.trim() !== '') {
        if (state.scanResult?.workspaceInput !== editor) void scan(editor);
      }
    },
    mount,
    invalidateScans: () => {
      scanSeq += 1;
    },
    invalidateRefreshes: () => {
      refreshSeq += 1;
    },
    cancelPendingScan,
    scanPending: () => debounce !== null,
    refresh,
    scan,
    editText,
    rescan: () => scan(state.editorText),

    setOperatingMode: (mode) =>
      patchWithMessage({ operatingMode: mode }, () => text.operatingModeMessage(mode)),
    setExternalAiGuard: (on) =>
      patchWithMessage({ autoScrubForExternalAi: on }, () => text.externalAiGuardMessage(on)),
    setAutoRehydrate: (on) =>
      patchWithMessage({ autoRehydrateOnCopy: on }, () => text.autoRehydrateMessage(on)),
    async toggleShield() {
      if (!state.status) return;
      await patchWithMessage({ shieldArmed: !state.status.shieldArmed }, (status) =>
        text.shieldMessage(status.shieldArmed),
      );
    },
    async setPolicy(policy) {
      const status = await patchSettings({ policyMode: policy });
      if (!status) return;
      if ((await scan(state.editorText, policy)) !== 'failed') {
        update({ message: `Policy switched to ${policy}` });
      }
    },
    setGeneralise: (on) => patchThenScan({ enableGeneralise: on }),
    setTier1: (on) => patchThenScan({ tier1PrimeEnabled: on }, () => text.tier1Message(on)),
    setAllTiers: (on) =>
      patchThenScan(
        { tier1PrimeEnabled: on, tier2GlinerEnabled: on, tier3LlmEnabled: on },
        () => text.allTiersMessage(on),
      ),
    setTier2: (on) => patchThenScan({ tier2GlinerEnabled: on }, (status) => text.tier2Message(on, status)),
    setTier3: (on) => patchThenScan({ tier3LlmEnabled: on }, (status) => text.tier3Message(on, status)),
    async setTier3Backend(backend) {
      const status = await patchSettings({ tier3Backend: backend });
      if (!status) return;
      update({ message: `Tier 3 Local Backend: ${status.tierStatus.tier3ActiveLabel}` });
      if (status.tiers.tier3LlmEnabled) await scan(state.editorText, status.policyMode);
    },
    async setOllamaModel(model) {
      const status = await patchSettings({ tier3Backend: 'ollama', tier3OllamaModel: model });
      if (!status) return;
      update({ message: `Ollama model set to ${model || 'auto'}` });
      if (status.tiers.tier3LlmEnabled) await scan(state.editorText, status.policyMode);
    },
    async applyGazetteer() {
      const terms = text.gazetteerTerms(state.gazetteerField);
      await patchThenScan({ gazetteer: terms }, () => `Updated L3 gazetteer (${terms.length} entries)`);
    },

    async installEngine(id) {
      const engines = await engineCommand(id, () => api.installAndStartEngine(id));
      if (engines) update({ engines, message: text.installMessage(id, engines[text.ENGINE_KEY_BY_ID[id]]) });
    },
    async startEngine(id) {
      const engines = await engineCommand(id, () => api.startLocalEngine(id));
      if (engines) update({ engines, message: `Starting ${id} offline on 127.0.0.1...` });
    },
    async stopEngine(id) {
      const engines = await engineCommand(id, () => api.stopLocalEngine(id));
      if (!engines) return;
      update({ message: `Stopped ${id} cleanly · RAM released` });
      await afterEngineChange(engines);
    },
    async uninstallEngine(id) {
      const engines = await engineCommand(id, () => api.uninstallLocalEngine(id));
      if (!engines) return;
      update({ message: `Uninstalled local ${id} weights cleanly` });
      await afterEngineChange(engines);
    },
    async reprobeEngines() {
      try {
        const [tierStatus, engines] = await Promise.all([api.probeTierEngines(), api.getLocalEnginesStatus()]);
        update((current) => ({
          engines,
          status: current.status && { ...current.status, tierStatus },
          message: text.probeMessage(tierStatus),
        }));
      } catch {
        // Not shown.
      }
    },

    async scrubClipboard() {
      let response;
      try {
        response = await api.sanitizeClipboardNow();
      } catch (reason) {
        showFailure(reason);
        return;
      }
      update((current) => ({
        scanResult:
          response.sanitizedPreview && current.scanResult
            ? {
                ...current.scanResult,
                sanitizedText: response.sanitizedPreview,
                blocked: response.blocked,
                workspaceInput: null,
              }
            : current.scanResult,
        message: response.summary,
      }));
      await refresh();
    },
    async rehydrateClipboard() {
      try {
        const response = await api.rehydrateClipboardNow();
        update({ message: response.summary });
      } catch (reason) {
        showFailure(reason);
        return;
      }
      await refresh();
    },

    async loadSample(id) {
      const preset = findPreset(id);
      if (!preset) return;
      cancelPendingScan();
      update({ selectedPreset: id, fileName: null, editorText: preset.text, replyText: preset.aiReply });
      if ((await scan(preset.text)) !== 'failed') {
        update({ message: `Loaded ${preset.label} (${preset.profile})` });
      }
    },
    async openFile(file) {
      cancelPendingScan();
      if (file.size > text.MAX_INPUT_BYTES) {
        update({ message: text.fileTooLargeMessage(file.name, file.size) });
        if (theme === 'pure' && state.editorText.trim() !== '') void scan(state.editorText);
        return;
      }
      const seq = ++scanSeq;
      let content;
      try {
        content = await readFileText(file, text.MAX_INPUT_BYTES);
      } catch (reason) {
        if (seq === scanSeq) update({ scanError: errorText(reason) });
        return;
      }
      if (seq !== scanSeq) return;
      update({ fileName: file.name, editorText: content });
      if ((await scan(content)) !== 'failed') {
        update({ message: `Scrubbed ${file.name} locally in RAM · 0 bytes uploaded` });
      }
    },

    copyWithFeedback,
    async copyHistoryEntry(id, safeTwin) {
      try {
        const message = await api.copyHistoryEntry(id, safeTwin);
        markCopied(`${id}-${safeTwin ? 'safe' : 'real'}`);
        update({ message });
      } catch (reason) {
        showFailure(reason);
      }
    },
    async testAiCopy() {
      const preset = findPreset(state.selectedPreset) ?? FIRST_PRESET;
      try {
        const entry = await api.simulateAiCopyRehydrate(preset.aiReply);
        update({
          message:
            `Auto-rehydrated ${entry.restoredCount} token(s) on ChatGPT copy ` +
            `(LinkCtx withheld ${entry.withheldLinks}) — clipboard ready for Word`,
        });
      } catch (reason) {
        showFailure(reason);
        return;
      }
      await refresh();
    },
    async rehydrateLocally() {
      update({ restoreError: null });
      try {
        const result = await api.rehydrateText(state.replyText);
        update({
          restoreResult: {
            text: result.text,
            restoredCount: result.restoredCount,
            withheldInLinks: result.withheldInLinks,
            refusedShredded: result.refusedShredded,
          },
        });
      } catch (reason) {
        // An earlier result beside the error would read as the answer to this reply.
        const shown = errorText(reason);
        update({ restoreResult: null, restoreError: shown, message: shown });
        return;
      }
      await refresh();
    },

    async shred() {
      if (state.status?.vaultShredded) {
        let status;
        try {
          status = await api.resetVault();
        } catch (reason) {
          showFailure(reason);
          return;
        }
        update({ status, vault: [], history: [], shredArmed: false });
        if ((await scan(state.editorText, status.policyMode)) !== 'failed') {
          update({ message: 'Fresh ephemeral RAM SessionVault allocated' });
        }
        return;
      }
      if (!state.shredArmed) {
        update({ shredArmed: true });
        return;
      }
      let status;
      try {
        status = await api.shredVault();
      } catch (reason) {
        // A shred that did not happen must never look as if it had.
        showFailure(reason);
        return;
      }
      // Nothing started before the shred may bring its text back afterwards.
      cancelPendingScan();
      scanSeq += 1;
      update({
        status,
        vault: [],
        history: [],
        editorText: '',
        scanResult: null,
        scanning: false,
        stageLabel: null,
        replyText: '',
        restoreResult: null,
        restoreError: null,
        receipt: '',
        shredArmed: false,
        message: 'RAM SessionVault, Clipboard History & UI buffers zeroized (HTTP 410 Gone)',
      });
    },

    async updateRule(id, action) {
      try {
        const rules = await api.updateDestinationRule(id, action);
        update((current) => ({
          status: current.status && { ...current.status, rules },
          message: `Updated destination policy (${text.POLICY_LABELS[action]})`,
        }));
      } catch {
        // Not shown.
      }
    },
    async addRule() {
      const { label, pattern, action } = state.newRule;
      if (label.trim() === '' || pattern.trim() === '') return;
      try {
        const rules = await api.addDestinationRule({ label, pattern, action });
        update((current) => ({
          status: current.status && { ...current.status, rules },
          newRule: { ...current.newRule, label: '', pattern: '' },
          message: `Added rule for ${label.trim()}`,
        }));
      } catch (reason) {
        showFailure(reason);
      }
    },
    generateReceipt,
    async exportReceipt() {
      const receipt = state.receipt;
      if (receipt === '') return;
      if (isHostPresent()) {
        await copyWithFeedback(receipt, 'receipt-copy', 'Copied Swiss Compliance Receipt to clipboard');
        return;
      }
      downloadReceipt(receipt);
    },
    async clearHistory() {
      try {
        const status = await api.clearClipboardHistory();
        update({ status, history: [], message: 'Clipboard History zeroized in RAM' });
      } catch {
        // Not shown.
      }
    },
    async togglePin(id) {
      try {
        update({ history: await api.togglePinHistory(id) });
      } catch {
        // Not shown.
      }
    },
    async deleteEntry(id) {
      try {
        update({ history: await api.deleteHistoryEntry(id) });
      } catch {
        // Not shown.
      }
    },
    async openQuickPaste() {
      try {
        await api.openQuickPasteHud({ theme, appearance });
      } catch {
        // Not shown.
      }
    },
    selectSection(section) {
      update({ section });
      // Section 05 shows a receipt without asking for one.
      if (section === 'receipt' && state.receipt === '') void generateReceipt();
    },
  };
}
