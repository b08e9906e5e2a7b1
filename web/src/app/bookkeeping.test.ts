import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PreviewRamEntry } from '../api/previewSeam';
import { previewHistorySnapshot } from '../api/previewEvents';
import { installFakeHost } from '../testing/fakeHost';
import { runPageBookkeeping, type PreviewRam } from './bookkeeping';

vi.mock('../api/previewEvents', () => ({
  listenPreview: vi.fn(),
  listenPreviewToast: vi.fn(),
  previewHistorySnapshot: vi.fn(() => []),
}));

const entry: PreviewRamEntry = {
  realText: 'Anna Muster, CH93 0076 2011 6238 5295 7',
  record: {
    id: 'clip-1',
    timestampSec: 1,
    sourceApp: 'Editor',
    kind: 'scrubbed',
    pinned: false,
    restoredCount: 0,
    withheldLinks: 0,
    detectedKinds: ['PERSON', 'IBAN'],
    safeTwin: '[PERSON_1], [IBAN_1]',
    realPreviewMasked: 'Protected in volatile RAM (39 chars)',
    originalLength: 39,
    hasDistinctReal: true,
  },
};

function ram(): PreviewRam {
  return (globalThis as unknown as { __QUIVRA_PREVIEW_RAM__: PreviewRam }).__QUIVRA_PREVIEW_RAM__;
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

  it('hands out copies of the preview history without the host', () => {
    vi.mocked(previewHistorySnapshot).mockReturnValue([entry]);
    runPageBookkeeping();
    const first = ram().history();
    expect(first).toEqual([entry]);
    first[0]?.record.detectedKinds.push('CARD');
    expect(entry.record.detectedKinds).toEqual(['PERSON', 'IBAN']);
  });

  it('hands out nothing while the host is present', () => {
    vi.mocked(previewHistorySnapshot).mockReturnValue([entry]);
    runPageBookkeeping();
    installFakeHost();
    expect(ram().history()).toEqual([]);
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
    expect(typeof ram().history).toBe('function');
  });
});
