import { act, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it } from 'vitest';
import type { ToastNotificationPayload } from '../../api/types';
import { installFrames, type Frames } from '../../testing/frames';
import { HOLD, answerFrom, installHeldHost, settle, type HeldHost } from '../../testing/heldHost';
import { ToastView } from './ToastView';
import { ToastAlert } from './ToastCard';

function alert(overrides: Partial<ToastNotificationPayload> = {}): ToastNotificationPayload {
  return {
    id: 1,
    kind: 'pii_removed',
    title: 'PII Removed',
    subtitle: '4 sensitive details scrubbed in 0.42 ms',
    appName: 'Claude',
    tokenCount: 4,
    byteDelta: -34,
    safePreview: 'Klientin [PERSON_1] ([AHV_1]) überweist ab [IBAN_1] an [ORG_1].',
    style: 'lightbox',
    position: 'center',
    durationMs: 3000,
    ...overrides,
  };
}

type ToastWindow = HeldHost & { unmount: () => void; frames: Frames };

// The page drawn with its first frames unless `drawn` is false.
async function showToastWindow(held: unknown, { drawn = true } = {}): Promise<ToastWindow> {
  const frames = installFrames();
  const host = installHeldHost(answerFrom({ get_last_toast_payload: held, hide_toast_overlay: null }));
  const { unmount } = render(
    <StrictMode>
      <ToastView />
    </StrictMode>,
  );
  await settle();
  if (drawn) {
    frames.run();
    frames.run();
  }
  return Object.assign(host, { unmount, frames });
}

const card = () => screen.queryByTitle('Click to dismiss');

describe('alert window', () => {
  it('shows the alert the host already holds, at once', async () => {
    await showToastWindow(alert());
    expect(card()?.getAttribute('data-kind')).toBe('pii_removed');
    expect(screen.getByText('PII Removed')).toBeTruthy();
    expect(screen.getByText('-34 B')).toBeTruthy();
    expect(screen.getByRole('status').className).toBe('qv-toast-host qv-toast-host--standalone');
  });

  it.each([
    { name: 'no held alert', held: null },
    {
      name: 'a failed request',
      held: () => {
        throw 'Command not found.';
      },
    },
  ])('draws no card after $name, but already holds the empty live region the first alert fills', async ({ held }) => {
    const host = await showToastWindow(held);
    expect(card()).toBeNull();
    expect(document.documentElement.getAttribute('data-toast-window')).toBe('true');
    const region = screen.getByRole('status');
    expect(region.textContent).toBe('');
    await host.emit('quivra://toast-show', alert({ id: 5 }));
    expect(screen.getByRole('status')).toBe(region);
    expect(region.textContent).toContain('PII Removed');
  });

  it.each([
    { name: 'the alert the host held', held: alert({ id: 3 }), emitted: null },
    { name: 'an alert sent at once', held: null, emitted: alert({ id: 3 }) },
  ])('puts $name into the live region only after drawing the region empty', async ({ held, emitted }) => {
    const host = await showToastWindow(held, { drawn: false });
    if (emitted) await host.emit('quivra://toast-show', emitted);
    const region = screen.getByRole('status');
    expect(region.textContent).toBe('');
    // The frame that draws the empty region.
    host.frames.run();
    expect(region.textContent).toBe('');
    host.frames.run();
    expect(screen.getByRole('status')).toBe(region);
    expect(region.textContent).toContain('PII Removed');
    expect(host.frames.pending()).toBe(0);
  });

  it('restarts the card for a new id and keeps it for the same one', async () => {
    const host = await showToastWindow(null);
    await host.emit('quivra://toast-show', alert({ id: 7 }));
    const firstBar = document.querySelector('.qv-toast-progress-bar');
    expect((firstBar as HTMLElement).style.animationDuration).toBe('3000ms');
    await host.emit('quivra://toast-show', alert({ id: 7, title: 'Same alert' }));
    expect(document.querySelector('.qv-toast-progress-bar')).toBe(firstBar);
    await host.emit('quivra://toast-show', alert({ id: 8, durationMs: 5000 }));
    const secondBar = document.querySelector('.qv-toast-progress-bar');
    expect(secondBar).not.toBe(firstBar);
    expect((secondBar as HTMLElement).style.animationDuration).toBe('5000ms');
  });

  it('keeps an alert that arrives before the held one is answered', async () => {
    const host = await showToastWindow(HOLD);
    await host.emit('quivra://toast-show', alert({ id: 9, title: 'Newer' }));
    await host.answer('get_last_toast_payload', alert({ id: 8, title: 'Older' }));
    expect(screen.getByText('Newer')).toBeTruthy();
  });

  it('asks the host to hide the window once per click and never hides itself', async () => {
    const host = await showToastWindow(alert());
    await act(async () => {
      fireEvent.click(card() as HTMLElement);
    });
    await settle();
    expect(host.callsOf('hide_toast_overlay')).toHaveLength(1);
    expect(card()).not.toBeNull();
  });

  it('removes its transparency mark and its listener when it goes', async () => {
    const host = await showToastWindow(null);
    expect(host.listenerCount('quivra://toast-show')).toBe(1);
    host.unmount();
    expect(host.listenerCount('quivra://toast-show')).toBe(0);
    expect(document.documentElement.hasAttribute('data-toast-window')).toBe(false);
  });
});

describe('alert card', () => {
  it.each([
    { style: 'lightbox', preview: true },
    { style: 'big_banner', preview: true },
    { style: 'small_banner', preview: false },
    { style: 'apple_notification', preview: false },
  ])('$style shows the preview: $preview', ({ style, preview }) => {
    render(<ToastAlert alert={alert({ style })} onDismiss={() => {}} />);
    expect(document.querySelector('.qv-toast-preview') !== null).toBe(preview);
    expect(card()?.className).toBe(`qv-toast-card qv-toast-card--${style}`);
  });

  it('marks only placeholders and draws every outside text as text', () => {
    const markup = '<img src=x onerror="window.__ran=1">';
    render(
      <ToastAlert
        alert={alert({ title: markup, appName: markup, safePreview: '[PERSON_1] [not a token] []' })}
        onDismiss={() => {}}
      />,
    );
    expect([...document.querySelectorAll('mark')].map((mark) => mark.textContent)).toEqual(['[PERSON_1]']);
    expect(screen.getAllByText(markup)).toHaveLength(2);
    expect(document.querySelector('img')).toBeNull();
  });

  it('leaves the app pill out when the app name is empty', () => {
    render(<ToastAlert alert={alert({ appName: '', byteDelta: 0, tokenCount: 0 })} onDismiss={() => {}} />);
    expect([...document.querySelectorAll('.qv-toast-pill')].map((pill) => pill.textContent)).toEqual(['Modified']);
  });

  it('sits at the alert position when embedded and calls the dismiss action on a click', () => {
    let dismissed = 0;
    render(<ToastAlert alert={alert({ position: 'bottom_right' })} onDismiss={() => (dismissed += 1)} />);
    expect(screen.getByRole('status').className).toBe('qv-toast-host qv-toast-host--bottom_right');
    fireEvent.click(card() as HTMLElement);
    expect(dismissed).toBe(1);
    expect(document.documentElement.hasAttribute('data-toast-window')).toBe(false);
  });
});
