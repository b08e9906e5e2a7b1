import { useEffect, useRef } from 'react';
import type { Unsubscribe } from '../bridge/host';
import { listenToast, subscribeHostEvents } from './events';
import type { HostEventHandlers, ToastHandler } from './previewSeam';

type HandlerKey = keyof HostEventHandlers;
const HANDLER_KEYS: HandlerKey[] = [
  'onClipboardEvent',
  'onHistoryUpdated',
  'onOpenView',
  'onHudOpened',
  'onEngineProgress',
  'onScanProgress',
];

// Keeps a subscription for the component's life. If the component is gone before the
// subscription resolves, the unsubscribe runs the moment it arrives, so no handler outlives it.
function useSubscription(subscribe: () => Promise<Unsubscribe>, key: string): void {
  const subscribeRef = useRef(subscribe);
  subscribeRef.current = subscribe;
  useEffect(() => {
    let active = true;
    let unsubscribe: Unsubscribe | null = null;
    subscribeRef.current().then(
      (received) => {
        if (active) unsubscribe = received;
        else received();
      },
      () => {
        // A refused subscription leaves the view without live updates; nothing to undo.
      },
    );
    return () => {
      active = false;
      unsubscribe?.();
    };
  }, [key]);
}

/**
 * Subscribes the given handlers to the host events while the component is mounted. Handlers may
 * change between renders without resubscribing; which handlers exist is fixed per subscription.
 */
export function useHostEvents(handlers: HostEventHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  const present = HANDLER_KEYS.filter((key) => handlers[key] !== undefined);
  const key = present.join(',');
  useSubscription(() => {
    const forwarding: HostEventHandlers = {};
    for (const name of present) {
      (forwarding as Record<HandlerKey, (payload: never) => void>)[name] = (payload: never) =>
        (latest.current[name] as ((payload: never) => void) | undefined)?.(payload);
    }
    return subscribeHostEvents(forwarding);
  }, key);
}

/** Listens to toast-show while the component is mounted. */
export function useToastListener(handler: ToastHandler): void {
  const latest = useRef(handler);
  latest.current = handler;
  useSubscription(() => listenToast((payload) => latest.current(payload)), 'toast');
}
