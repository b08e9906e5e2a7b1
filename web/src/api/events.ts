// Subscriptions to the host's events. Without the host the preview serves them in the page.

import { currentHost, hostListen, type QuivraHost, type Unsubscribe } from '../bridge/host';
import { withPreview, type HostEventHandlers, type ToastHandler } from './previewSeam';

export const HOST_EVENTS = {
  clipboardEvent: 'quivra://clipboard-event',
  historyUpdated: 'quivra://history-updated',
  openView: 'quivra://open-view',
  hudOpened: 'quivra://hud-opened',
  engineProgress: 'quivra://engine-progress',
  scanProgress: 'quivra://scan-progress',
  toastShow: 'quivra://toast-show',
} as const;

// Registration order is part of the contract with the host.
const SUBSCRIPTION_ORDER: ReadonlyArray<[keyof HostEventHandlers, string]> = [
  ['onClipboardEvent', HOST_EVENTS.clipboardEvent],
  ['onHistoryUpdated', HOST_EVENTS.historyUpdated],
  ['onOpenView', HOST_EVENTS.openView],
  ['onHudOpened', HOST_EVENTS.hudOpened],
  ['onEngineProgress', HOST_EVENTS.engineProgress],
  ['onScanProgress', HOST_EVENTS.scanProgress],
];

function unsubscribeAll(unsubscribes: Unsubscribe[]): Unsubscribe {
  let done = false;
  return () => {
    if (done) return;
    done = true;
    for (const unsubscribe of unsubscribes) unsubscribe();
  };
}

async function subscribeToHost(host: QuivraHost, handlers: HostEventHandlers): Promise<Unsubscribe> {
  const registered: Unsubscribe[] = [];
  try {
    for (const [key, event] of SUBSCRIPTION_ORDER) {
      const handler = handlers[key] as ((payload: unknown) => void) | undefined;
      if (!handler) continue;
      registered.push(await hostListen(host, event, handler));
    }
  } catch (reason) {
    // A half-made subscription would leave handlers nobody can remove.
    unsubscribeAll(registered)();
    throw reason;
  }
  return unsubscribeAll(registered);
}

/**
 * Registers a listener for each given handler, one after the other, and resolves to one
 * operation that removes them all.
 */
export function subscribeHostEvents(handlers: HostEventHandlers): Promise<Unsubscribe> {
  const host = currentHost();
  return host ? subscribeToHost(host, handlers) : withPreview((preview) => preview.listen(handlers));
}

/** Registers the toast-show handler on its own; resolves to its unsubscribe operation. */
export function listenToast(handler: ToastHandler): Promise<Unsubscribe> {
  const host = currentHost();
  return host
    ? hostListen(host, HOST_EVENTS.toastShow, handler as (payload: unknown) => void)
    : withPreview((preview) => preview.listenToast(handler));
}
