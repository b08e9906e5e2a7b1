// Events and the history global without the host, served by the in-page preview.

export { listenPreview, listenPreviewToast, previewHistorySnapshot } from '../preview';
