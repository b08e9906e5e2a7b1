import { act, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../testing/fakeHost';
import { HOST_EVENTS, listenToast, subscribeHostEvents } from './events';
import { registerPreview, type HostEventHandlers } from './previewSeam';
import { useHostEvents, useToastListener } from './useHostEvents';

const ALL_IN_ORDER = [
  HOST_EVENTS.clipboardEvent,
  HOST_EVENTS.historyUpdated,
  HOST_EVENTS.openView,
  HOST_EVENTS.hudOpened,
  HOST_EVENTS.engineProgress,
  HOST_EVENTS.scanProgress,
];

function allHandlers(): Required<HostEventHandlers> {
  // Written out of order on purpose: registration order must not follow the object.
  return {
    onScanProgress: vi.fn(),
    onHudOpened: vi.fn(),
    onClipboardEvent: vi.fn(),
    onEngineProgress: vi.fn(),
    onOpenView: vi.fn(),
    onHistoryUpdated: vi.fn(),
  };
}

/** Holds every listen call until released, to see what runs while one is pending. */
function gate() {
  const pending: Array<() => void> = [];
  return {
    listenGate: () => new Promise<void>((resolve) => pending.push(resolve)),
    async releaseNext() {
      await act(async () => {
        pending.shift()?.();
        await Promise.resolve();
      });
    },
    get waiting() {
      return pending.length;
    },
  };
}

describe('host event subscription', () => {
  it('registers the given handlers in a fixed order, waiting for each registration', async () => {
    const held = gate();
    const host = installFakeHost({ listenGate: held.listenGate });
    const subscribed = subscribeHostEvents(allHandlers());
    for (let index = 0; index < ALL_IN_ORDER.length; index += 1) {
      await Promise.resolve();
      expect(host.registrations).toEqual(ALL_IN_ORDER.slice(0, index + 1));
      expect(held.waiting).toBe(1);
      await held.releaseNext();
    }
    await subscribed;
    expect(host.listenerCount()).toBe(6);
  });

  it('registers only the handlers it is given and delivers payloads to them', async () => {
    const host = installFakeHost();
    const onOpenView = vi.fn();
    const onHistoryUpdated = vi.fn();
    await subscribeHostEvents({ onOpenView, onHistoryUpdated });
    expect(host.registrations).toEqual([HOST_EVENTS.historyUpdated, HOST_EVENTS.openView]);
    host.emit(HOST_EVENTS.openView, 'history');
    host.emit(HOST_EVENTS.historyUpdated, 'Shield paused via tray');
    expect(onOpenView).toHaveBeenCalledExactlyOnceWith('history');
    expect(onHistoryUpdated).toHaveBeenCalledExactlyOnceWith('Shield paused via tray');
  });

  it('removes every listener with one unsubscribe, and a second call is harmless', async () => {
    const host = installFakeHost();
    const unsubscribe = await subscribeHostEvents(allHandlers());
    unsubscribe();
    unsubscribe();
    expect(host.listenerCount()).toBe(0);
  });

  it('removes what it registered when a later registration is refused', async () => {
    const host = installFakeHost({
      listenGate: (event) =>
        event === HOST_EVENTS.openView ? Promise.reject('listen refused') : Promise.resolve(),
    });
    await expect(subscribeHostEvents(allHandlers())).rejects.toBe('listen refused');
    expect(host.listenerCount()).toBe(0);
  });

  it('keeps the toast listener apart from the other events', async () => {
    const host = installFakeHost();
    await subscribeHostEvents(allHandlers());
    expect(host.registrations).not.toContain(HOST_EVENTS.toastShow);
    const onToast = vi.fn();
    const unsubscribe = await listenToast(onToast);
    expect(host.registrations.at(-1)).toBe(HOST_EVENTS.toastShow);
    host.emit(HOST_EVENTS.toastShow, { id: 1 });
    unsubscribe();
    host.emit(HOST_EVENTS.toastShow, { id: 2 });
    expect(onToast).toHaveBeenCalledExactlyOnceWith({ id: 1 });
  });

  it('goes to the in-page preview without a host', async () => {
    const listenPreview = vi.fn(() => Promise.resolve(() => {}));
    const listenPreviewToast = vi.fn(() => Promise.resolve(() => {}));
    registerPreview({ invoke: vi.fn(), listen: listenPreview, listenToast: listenPreviewToast });
    const handlers = { onHistoryUpdated: vi.fn() };
    const onToast = vi.fn();
    await subscribeHostEvents(handlers);
    await listenToast(onToast);
    expect(listenPreview).toHaveBeenCalledExactlyOnceWith(handlers);
    expect(listenPreviewToast).toHaveBeenCalledExactlyOnceWith(onToast);
  });
});

function Subscriber({ onHistoryUpdated }: { onHistoryUpdated: (summary: string) => void }) {
  useHostEvents({ onHistoryUpdated, onOpenView: () => {} });
  return null;
}

function ToastSubscriber({ onToast }: { onToast: () => void }) {
  useToastListener(onToast);
  return null;
}

describe('event hooks', () => {
  it('leaves exactly one live subscription after the strict double mount', async () => {
    const host = installFakeHost();
    const onHistoryUpdated = vi.fn();
    render(
      <StrictMode>
        <Subscriber onHistoryUpdated={onHistoryUpdated} />
      </StrictMode>,
    );
    await act(async () => {});
    expect(host.listenerCount()).toBe(2);
    host.emit(HOST_EVENTS.historyUpdated, 'New clipboard entry in volatile RAM');
    expect(onHistoryUpdated).toHaveBeenCalledTimes(1);
  });

  it('unsubscribes on arrival when the view is gone before the subscription resolves', async () => {
    const held = gate();
    const host = installFakeHost({ listenGate: held.listenGate });
    const view = render(
      <StrictMode>
        <Subscriber onHistoryUpdated={() => {}} />
        <ToastSubscriber onToast={() => {}} />
      </StrictMode>,
    );
    view.unmount();
    while (held.waiting > 0) await held.releaseNext();
    expect(host.registrations.length).toBeGreaterThan(0);
    expect(host.listenerCount()).toBe(0);
  });

  it('calls the newest handler without subscribing again', async () => {
    const host = installFakeHost();
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Subscriber onHistoryUpdated={first} />);
    await act(async () => {});
    view.rerender(<Subscriber onHistoryUpdated={second} />);
    await act(async () => {});
    host.emit(HOST_EVENTS.historyUpdated, 'Shield armed via tray');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledExactlyOnceWith('Shield armed via tray');
    expect(host.registrations).toHaveLength(2);
  });
});
