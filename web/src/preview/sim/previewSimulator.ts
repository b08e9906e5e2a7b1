// The browser preview: every host command simulated against one in-page state. Everything the
// page reaches outside itself (clocks, randomness, the clipboard, other windows) is passed in.
// The command bodies live in one file per area, named as the desktop's command areas are.

import type { CommandName } from '../../api/commandNames';
import type { HostEventHandlers, PreviewHints, PreviewRamEntry, ToastHandler } from '../../api/previewSeam';
import type { Unsubscribe } from '../../bridge/host';
import { alertCommands } from './alertCommands';
import { engineCommands } from './engineCommands';
import { historyCommands } from './historyCommands';
import { SYNC_CHANNEL, copyEntry, type PreviewState } from './previewState';
import { ruleStatusReceiptCommands } from './ruleStatusReceiptCommands';
import { settingsCommands } from './settingsCommands';
import { createSimContext, isEntry, type CommandTable, type PreviewDeps } from './simContext';
import { textCommands } from './textCommands';
import { vaultCommands } from './vaultCommands';

export type { ChannelLike, ClipboardLike, PreviewDeps } from './simContext';

export interface PreviewSimulator {
  invoke(command: CommandName, args: Record<string, unknown> | undefined, hints: PreviewHints): Promise<unknown>;
  listen(handlers: HostEventHandlers): Promise<Unsubscribe>;
  listenToast(handler: ToastHandler): Promise<Unsubscribe>;
  historySnapshot(): PreviewRamEntry[];
  /** The state itself, for tests that arrange a situation. */
  readonly state: PreviewState;
}

export function createPreviewSimulator(deps: PreviewDeps): PreviewSimulator {
  const ctx = createSimContext(deps);
  const { state, windowId, alertListeners } = ctx;
  const commands: CommandTable = {
    ...textCommands(ctx),
    ...settingsCommands(ctx),
    ...historyCommands(ctx),
    ...alertCommands(ctx),
    ...ruleStatusReceiptCommands(ctx),
    ...vaultCommands(ctx),
    ...engineCommands(ctx),
  };

  // A body that throws before its first await still answers with a rejection.
  const run = async (command: CommandName, args: Record<string, unknown>, hints: PreviewHints) =>
    commands[command](args, hints);

  return {
    state,
    invoke: (command, args, hints) => run(command, args ?? {}, hints),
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
