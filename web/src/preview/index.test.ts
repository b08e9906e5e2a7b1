import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost } from '../testing/fakeHost';

vi.mock('./sim/previewSimulator', async (original) => {
  const actual = await original<typeof import('./sim/previewSimulator')>();
  return { ...actual, createPreviewSimulator: vi.fn(actual.createPreviewSimulator) };
});

afterEach(() => removeFakeHost());

describe('the preview behind the command API', () => {
  it('is never built while the host is present, and built once without it', async () => {
    // The test setup loaded the preview before the mock above; load it afresh through the mock.
    vi.resetModules();
    const { createPreviewSimulator } = await import('./sim/previewSimulator');
    const { registerPreview } = await import('../api/previewSeam');
    const { inPagePreview } = await import('./index');
    const { getDesktopStatus, listClipboardHistory } = await import('../api/commands');
    registerPreview(inPagePreview);

    installFakeHost({ answer: () => ({ os: 'linux' }) });
    await getDesktopStatus();
    expect(createPreviewSimulator).not.toHaveBeenCalled();

    removeFakeHost();
    await expect(listClipboardHistory()).resolves.toEqual([]);
    await getDesktopStatus();
    expect(createPreviewSimulator).toHaveBeenCalledTimes(1);
  });
});
