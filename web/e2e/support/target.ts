// What the browser checks of one file run against: a test host of the file's own, or the
// production bundle with the stand-in host.

import { inject } from 'vitest';

export type Target =
  | { kind: 'test-host'; baseUrl: string; bridgeScript: string; token: string }
  | { kind: 'preview'; baseUrl: string; distDir: string };

declare module 'vitest' {
  export interface ProvidedContext {
    // The test host binary when it is built and serves commands; every file starts its own.
    testHostBinary: string | null;
    // The production bundle under `vite preview`; the stand-in host is injected into its pages
    // when there is no test host.
    standInTarget: Target;
    // The same bundle with no host: the page as an ordinary browser sees it.
    previewBaseUrl: string;
  }
}

let current: Target | null = null;

/** Set by the per-file set-up before any check of the file runs. */
export function useTarget(next: Target | null): void {
  current = next;
}

export function target(): Target {
  return current ?? inject('standInTarget');
}
