// Stand-in until the in-page preview lands: every command is refused, no event fires.

import type {
  PreviewHistorySnapshot,
  PreviewInvoke,
  PreviewListen,
  PreviewListenToast,
} from '../api/previewSeam';

export const invokePreview: PreviewInvoke = (command) =>
  Promise.reject(new Error(`Browser preview cannot run ${command} yet.`));

export const listenPreview: PreviewListen = () => Promise.resolve(() => {});

export const listenPreviewToast: PreviewListenToast = () => Promise.resolve(() => {});

export const previewHistorySnapshot: PreviewHistorySnapshot = () => [];
