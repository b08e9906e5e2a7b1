// The pure layout's own rules over the shared workbench: a tier-dependent typing pause, dropping
// answers that a newer action made stale, and a re-scan after settings changes that alter output.

import * as api from '../../api/commands';
import { errorText } from '../../api/errorText';
import type { ShieldSettingsPatch } from '../../api/types';
import type { ThemeId } from '../../shared/themes';
import type { WorkbenchCore } from '../../workbench/workbenchCore';
import { hasSlowTiers, isBlank, patchRescans, pureSection, PURE_SECTIONS, type PureSection } from './pureModel';

export const SLOW_TYPING_DELAY_MS = 160;
export const QUICK_TYPING_DELAY_MS = 65;

export interface PureAdapters {
  reset(clearResult: boolean): void;
  edit(text: string): void;
  sample(id: string): Promise<void>;
  file(file: File): Promise<void>;
  patch(patch: ShieldSettingsPatch): Promise<void>;
  scrubNow(): Promise<void>;
  shred(): Promise<void>;
  selectSection(section: PureSection): void;
  selectTheme(theme: ThemeId): void;
  editReply(text: string): void;
  cancelShred(): void;
  notify(text: string | null): void;
  /** Runs a command; a failure becomes the notice. */
  act(operation: () => unknown): Promise<void>;
}

export function createPureAdapters(core: WorkbenchCore, chooseTheme: (theme: ThemeId) => void): PureAdapters {
  const notify = (text: string | null) => core.set({ message: text });

  const reset = (clearResult: boolean) => {
    core.cancelPendingScan();
    core.invalidateScans();
    core.invalidateRefreshes();
    core.set({
      scanError: null,
      copiedKey: null,
      clipboardResult: null,
      ...(clearResult ? { scanResult: null, scanning: false, stageLabel: null } : {}),
    });
  };

  const act = async (operation: () => unknown) => {
    try {
      await operation();
    } catch (reason) {
      notify(errorText(reason));
    }
  };

  const patch = async (change: ShieldSettingsPatch) => {
    const { status, savingSettings } = core.current();
    if (!status || savingSettings) return;
    const rescans = patchRescans(change, core.scanPending());
    if (rescans) {
      reset(false);
      if (!isBlank(core.current().editorText)) core.set({ scanning: true });
    } else {
      core.set({ clipboardResult: null });
    }
    core.set({ savingSettings: true });
    try {
      const next = await api.setShieldSettings(change);
      core.invalidateRefreshes();
      core.set({ status: next });
      if (rescans) {
        const latest = core.current().editorText;
        if (isBlank(latest)) core.set({ scanning: false });
        else void core.scan(latest, next.policyMode);
      }
    } catch (reason) {
      core.set({ scanning: false, ...(rescans ? { scanError: errorText(reason) } : {}) });
      throw reason;
    } finally {
      core.set({ savingSettings: false });
    }
  };

  return {
    reset,
    edit(text) {
      core.set({ fileName: null, editorText: text });
      if (isBlank(text)) {
        reset(true);
        return;
      }
      reset(false);
      core.editText(text, hasSlowTiers(core.current().status) ? SLOW_TYPING_DELAY_MS : QUICK_TYPING_DELAY_MS);
      core.set({ scanning: true });
    },
    async sample(id) {
      reset(false);
      await core.loadSample(id);
    },
    async file(file) {
      const { savingSettings, status } = core.current();
      if (savingSettings || status?.vaultShredded) return;
      reset(false);
      await core.openFile(file);
    },
    patch,
    async scrubNow() {
      const response = await api.sanitizeClipboardNow({ strict: true });
      core.set({ clipboardResult: response });
      await core.refresh();
    },
    async shred() {
      const { shredArmed, status } = core.current();
      if (shredArmed && !status?.vaultShredded) {
        reset(true);
        core.set({ fileName: null });
      }
      await core.shred();
    },
    selectSection(section) {
      core.set({ shredArmed: false });
      const target = PURE_SECTIONS.find((entry) => entry.id === section)?.target ?? 'shield';
      if (pureSection(core.current().section) !== section) core.set({ section: target });
    },
    selectTheme(theme) {
      core.set({ clipboardResult: null });
      chooseTheme(theme);
    },
    editReply(text) {
      core.set({ replyText: text, restoreResult: null, restoreError: null });
    },
    cancelShred() {
      core.set({ shredArmed: false });
    },
    notify,
    act,
  };
}
