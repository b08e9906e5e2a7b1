import { afterEach, describe, expect, it, vi } from 'vitest';
import { getDesktopStatus, listClipboardHistory } from '../api/commands';
import { installFakeHost, removeFakeHost } from '../testing/fakeHost';
import { createPreviewSimulator } from './sim/previewSimulator';

vi.mock('./sim/previewSimulator', async (original) => {
  const actual = await original<typeof import('./sim/previewSimulator')>();
  return { ...actual, createPreviewSimulator: vi.fn(actual.createPreviewSimulator) };
});

afterEach(() => removeFakeHost());

describe('the preview behind the command API', () => {
  it('is never built while the host is present, and built once without it', async () => {
    installFakeHost({ answer: () => ({ os: 'linux' }) });
    await getDesktopStatus();
    expect(createPreviewSimulator).not.toHaveBeenCalled();

    removeFakeHost();
    await expect(listClipboardHistory()).resolves.toEqual([]);
    await getDesktopStatus();
    expect(createPreviewSimulator).toHaveBeenCalledTimes(1);
  });
});
