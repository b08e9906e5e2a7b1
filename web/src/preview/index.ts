// The preview behind the command API when no host is present. It is made on first use, so a page
// with the host never builds any of it.

import type { PreviewBackend } from '../api/previewSeam';
import { installPreviewRam, openerRamHistory } from './ramGlobal';
import { createPreviewSimulator, type ChannelLike, type PreviewDeps, type PreviewSimulator } from './sim/previewSimulator';

let simulator: PreviewSimulator | null = null;

// Before any command ran there is no history to hand out; no need to build the preview for that.
const historySnapshot = () => simulator?.historySnapshot() ?? [];

/** Places the page global that hands the preview history to the windows this one opens. */
export function publishPreviewRam(): void {
  installPreviewRam(historySnapshot);
}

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
    openerHistory: () => openerRamHistory(page.opener),
    openWindow: (url, name, features) => {
      window.open(url, name, features);
    },
    closeWindow: () => window.close(),
    windowName: () => page.name ?? '',
    hasOpener: () => Boolean(page.opener),
    bookkeeping: publishPreviewRam,
  };
}

function preview(): PreviewSimulator {
  simulator ??= createPreviewSimulator(browserDeps());
  return simulator;
}

/** What main.tsx registers with the command API when the page has no host. */
export const inPagePreview: PreviewBackend = {
  invoke: (command, args, hints) => preview().invoke(command, args, hints),
  listen: (handlers) => preview().listen(handlers),
  listenToast: (handler) => preview().listenToast(handler),
};
