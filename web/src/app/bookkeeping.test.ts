import { afterEach, describe, expect, it, vi } from 'vitest';
import { runPageBookkeeping } from './bookkeeping';

function ramGlobal(): { history?: unknown } | undefined {
  return (globalThis as unknown as Record<string, { history?: unknown } | undefined>).__QUIVRA_PREVIEW_RAM__;
}

describe('page bookkeeping', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('removes the old history key and nothing else', () => {
    localStorage.setItem('quivra.preview.history.v1', '[{"real":"x"}]');
    localStorage.setItem('quivra-theme-mode', 'dark');
    runPageBookkeeping();
    expect(localStorage.getItem('quivra.preview.history.v1')).toBeNull();
    expect(localStorage.getItem('quivra-theme-mode')).toBe('dark');
  });

  it('runs again without failing and survives refused storage', () => {
    vi.stubGlobal('localStorage', {
      removeItem: () => {
        throw new Error('denied');
      },
    });
    expect(() => {
      runPageBookkeeping();
      runPageBookkeeping();
    }).not.toThrow();
    expect(typeof ramGlobal()?.history).toBe('function');
  });
});
