// Stand-in until the in-page preview lands: every command is refused.

import type { PreviewInvoke } from '../api/previewSeam';

export const invokePreview: PreviewInvoke = (command) =>
  Promise.reject(new Error(`Browser preview cannot run ${command} yet.`));
