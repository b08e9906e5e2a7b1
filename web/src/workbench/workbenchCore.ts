// The main window's state and operations, apart from any layout, composed of slices over one
// store (slices/). Answers may arrive in any order: a scan answer counts only while no newer scan
// or file read has started, and the four answers of a refresh only while no newer refresh has
// started.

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
} from '../api/types';
import type { Appearance, ThemeId } from '../shared/themes';
import { FIRST_PRESET } from '../shared/samplePresets';
import { createCopyFeedback } from './slices/copyFeedback';
import { createEnginesSlice } from './slices/enginesSlice';
import { createHistorySlice } from './slices/historySlice';
import { createReceiptSlice } from './slices/receiptSlice';
import { createScanSlice, type ScanOutcome } from './slices/scanSlice';
import { createSettingsSlice } from './slices/settingsSlice';
import { createWorkbenchStore } from './slices/store';
import { createVaultSlice } from './slices/vaultSlice';
import type { SectionId, WorkbenchState } from './workbenchState';

export { COPIED_LABEL_MS } from './slices/copyFeedback';
export { TYPING_DELAY_MS, type ScanOutcome } from './slices/scanSlice';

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

/**
 * Builds the workbench over a state record. `publish` receives every new record; the core keeps
 * the latest one itself, so operations always read what was last written, rendered or not.
 */
export function createWorkbenchCore(
  initial: WorkbenchState,
  publish: (state: WorkbenchState) => void,
  initialTheme: ThemeId,
): WorkbenchCore {
  const store = createWorkbenchStore(initial, publish, initialTheme);
  const { update } = store;
  let refreshSeq = 0;

  const scans = createScanSlice(store);
  const settings = createSettingsSlice(store, scans);
  const engines = createEnginesSlice(store, scans, settings);
  const copy = createCopyFeedback(store);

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
    const [status, vault, history, overview] = answers;
    engines.notePhases(overview);
    update({ status, vault, history, engines: overview });
  };

  const history = createHistorySlice(store, refresh, copy);
  const vault = createVaultSlice(store, scans, refresh);
  const receipt = createReceiptSlice(store, copy);

  const handlers = (isActive: () => boolean): HostEventHandlers => ({
    onClipboardEvent: (payload: ClipboardActionResponse) => {
      if (!isActive()) return;
      update({
        ...(store.theme() === 'pure' ? { clipboardResult: payload } : {}),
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
      if (isActive()) void engines.onEngineProgress(overview);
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
      let overview: LocalEnginesOverview;
      try {
        [status, overview] = await Promise.all([api.getDesktopStatus(), api.getLocalEnginesStatus()]);
      } catch (reason) {
        // Without a status there is nothing to subscribe to; the refusal is what the view shows.
        if (active) update({ startFailed: true, message: errorText(reason) });
        return;
      }
      if (!active) return;
      engines.notePhases(overview);
      update({ status, engines: overview, gazetteerField: (status.gazetteer ?? []).join(', ') });
      if (isHostPresent()) await refresh();
      else void scans.scan(FIRST_PRESET.text, status.policyMode);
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
      scans.cancelPendingScan();
      copy.stop();
      unsubscribe?.();
      unsubscribe = null;
    };
  };

  return {
    current: store.get,
    set: (patch) => update(patch),
    setTheme(nextTheme, nextAppearance) {
      const previous = store.theme();
      store.setLook(nextTheme, nextAppearance);
      // The pure layout shows the scan of the current text; bring it up to date on the way in.
      const state = store.get();
      const editor = state.editorText;
      if (previous !== 'pure' && nextTheme === 'pure' && editor.trim() !== '') {
        if (state.scanResult?.workspaceInput !== editor) void scans.scan(editor);
      }
    },
    mount,
    invalidateRefreshes: () => {
      refreshSeq += 1;
    },
    refresh,
    ...scans,
    ...settings,
    ...engines,
    copyWithFeedback: copy.copyWithFeedback,
    ...history,
    ...vault,
    ...receipt,
    selectSection(section) {
      update({ section });
      // Section 05 shows a receipt without asking for one.
      if (section === 'receipt' && store.get().receipt === '') void receipt.generateReceipt();
    },
  };
}
