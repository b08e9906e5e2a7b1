// The preview behind the command API when no host is present. It is made on first use, so a page
// with the host never builds any of it.

import type { PreviewHistorySnapshot, PreviewInvoke, PreviewListen, PreviewListenToast } from '../api/previewSeam';
import { runPageBookkeeping } from '../app/bookkeeping';
import { createPreviewSimulator, type ChannelLike, type PreviewDeps, type PreviewSimulator } from './sim/previewSimulator';

const PREVIEW_RAM_GLOBAL = '__QUIVRA_PREVIEW_RAM__';

function browserDeps(): PreviewDeps {
  const page = globalThis as typeof globalThis & { opener?: unknown; name?: string };
  return {
    nowMs: () => Date.now(),
    monotonicMs: () => (typeof performance?.now === 'function' ? performance.now() : Date.now()),
    random: () => Math.random(),
    userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
    clipboard: typeof navigator === 'undefined' ? null : (navigator.clipboard ?? null),
    openChannel:
      typeof BroadcastChannel === 'function' ? (name) => new BroadcastChannel(name) as unknown as ChannelLike : null,
    openerHistory: () => {
      const opener = page.opener as Record<string, { history?: () => unknown } | undefined> | null | undefined;
      const ram = opener?.[PREVIEW_RAM_GLOBAL];
      return typeof ram?.history === 'function' ? ram.history() : null;
    },
    openWindow: (url, name, features) => {
      window.open(url, name, features);
    },
    closeWindow: () => window.close(),
    windowName: () => page.name ?? '',
    hasOpener: () => Boolean(page.opener),
    bookkeeping: runPageBookkeeping,
  };
}

let simulator: PreviewSimulator | null = null;

function preview(): PreviewSimulator {
  simulator ??= createPreviewSimulator(browserDeps());
  return simulator;
}

export const invokePreview: PreviewInvoke = (command, args, hints) => preview().invoke(command, args, hints);
export const listenPreview: PreviewListen = (handlers) => preview().listen(handlers);
export const listenPreviewToast: PreviewListenToast = (handler) => preview().listenToast(handler);
// Before any command ran there is no history to hand out; no need to build the preview for that.
export const previewHistorySnapshot: PreviewHistorySnapshot = () => simulator?.historySnapshot() ?? [];
