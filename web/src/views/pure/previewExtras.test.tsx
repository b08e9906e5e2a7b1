import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ToastHandler } from '../../api/previewSeam';
import type { ToastNotificationPayload } from '../../api/types';
import { advance, click, showPure } from '../../testing/showPure';
import { isScrubShortcut, PreviewAlerts } from './previewExtras';

const toast = vi.hoisted(() => ({ handler: null as ToastHandler | null }));
vi.mock('../../api/useHostEvents', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  useToastListener: (handler: ToastHandler) => {
    toast.handler = handler;
  },
}));

const alert = (id: number): ToastNotificationPayload => ({
  id,
  kind: 'pii_removed',
  title: 'PII Removed',
  subtitle: '1 value replaced',
  appName: 'Browser',
  tokenCount: 1,
  byteDelta: 0,
  safePreview: null,
  style: 'lightbox',
  position: 'center',
  durationMs: 2000,
});

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe('page scrub shortcut', () => {
  it.each([
    ['Ctrl+Shift+V', { key: 'V', ctrlKey: true, metaKey: false, shiftKey: true }, true],
    ['Cmd+Shift+v', { key: 'v', ctrlKey: false, metaKey: true, shiftKey: true }, true],
    ['Ctrl+V', { key: 'v', ctrlKey: true, metaKey: false, shiftKey: false }, false],
    ['Shift+V', { key: 'V', ctrlKey: false, metaKey: false, shiftKey: true }, false],
    ['Ctrl+Shift+B', { key: 'B', ctrlKey: true, metaKey: false, shiftKey: true }, false],
  ])('%s', (_name, event, matches) => {
    expect(isScrubShortcut(event)).toBe(matches);
  });

  it('is left to the host when the host is present', async () => {
    localStorage.setItem('quivra-onboarding-completed-v1', '1');
    const host = await showPure();
    await act(async () => {
      fireEvent.keyDown(window, { key: 'V', ctrlKey: true, shiftKey: true });
    });
    expect(host.callsOf('sanitize_clipboard_now')).toHaveLength(0);
    expect(screen.queryByRole('button', { name: 'Dismiss message' })).toBeNull();
  });
});

describe('page alerts without the host', () => {
  async function raise(id: number) {
    await act(async () => {
      toast.handler?.(alert(id));
    });
  }

  it('shows an alert for its duration plus a short grace', async () => {
    vi.useFakeTimers();
    render(<PreviewAlerts />);
    await raise(1);
    await advance(2149);
    expect(screen.getByText('PII Removed')).toBeTruthy();
    await advance(1);
    expect(screen.queryByText('PII Removed')).toBeNull();
  });

  it('hides an alert when it is clicked', async () => {
    vi.useFakeTimers();
    render(<PreviewAlerts />);
    await raise(2);
    await click(screen.getByText('PII Removed'));
    expect(screen.queryByText('PII Removed')).toBeNull();
  });
});
