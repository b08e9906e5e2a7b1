// What the browser checks run against; decided once by the global set-up.

export type Target =
  | { kind: 'test-host'; baseUrl: string; bridgeScript: string; token: string }
  | { kind: 'preview'; baseUrl: string; distDir: string };

declare module 'vitest' {
  export interface ProvidedContext {
    target: Target;
    // The production bundle under `vite preview`, with no host: the page as an ordinary browser
    // sees it. Served whatever `target` is.
    previewBaseUrl: string;
  }
}
