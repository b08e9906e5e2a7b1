import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { registerPreview } from './api/previewSeam';
import { inPagePreview } from './preview';

// As in main.tsx: the page starts without a host.
registerPreview(inPagePreview);

// Each test starts from a page without host, stored preferences or theme marks.
afterEach(() => {
  if (typeof document === 'undefined') return;
  cleanup();
  registerPreview(inPagePreview);
  localStorage.clear();
  delete (globalThis as Record<string, unknown>).__QUIVRA_HOST__;
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('data-appearance');
  window.history.replaceState(null, '', '/');
});
