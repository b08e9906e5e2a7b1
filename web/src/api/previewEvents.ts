// Events and the history global without the host. The in-page preview serves these; until it
// does, no event fires and its history is empty.

import type { PreviewHistorySnapshot, PreviewListen, PreviewListenToast } from './previewSeam';

export const listenPreview: PreviewListen = () => Promise.resolve(() => {});

export const listenPreviewToast: PreviewListenToast = () => Promise.resolve(() => {});

export const previewHistorySnapshot: PreviewHistorySnapshot = () => [];
