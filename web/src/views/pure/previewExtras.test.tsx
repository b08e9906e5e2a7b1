import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { showPure } from '../../testing/showPure';
import { isScrubShortcut } from './previewExtras';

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
