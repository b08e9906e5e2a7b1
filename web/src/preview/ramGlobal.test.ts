import { describe, expect, it } from 'vitest';
import type { PreviewRamEntry } from '../api/previewSeam';
import { installFakeHost } from '../testing/fakeHost';
import { installPreviewRam, openerRamHistory, type PreviewRam } from './ramGlobal';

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

describe('preview history global', () => {
  it('hands out copies of the preview history without the host', () => {
    installPreviewRam(() => [entry]);
    const first = ram().history();
    expect(first).toEqual([entry]);
    first[0]?.record.detectedKinds.push('CARD');
    expect(entry.record.detectedKinds).toEqual(['PERSON', 'IBAN']);
  });

  it('hands out nothing while the host is present', () => {
    installPreviewRam(() => [entry]);
    installFakeHost();
    expect(ram().history()).toEqual([]);
  });

  it('reads the history an opener hands out, and nothing from a page without the global', () => {
    installPreviewRam(() => [entry]);
    expect(openerRamHistory(globalThis)).toEqual([entry]);
    expect(openerRamHistory({})).toBeNull();
    expect(openerRamHistory(null)).toBeNull();
  });
});
