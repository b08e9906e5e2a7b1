// What the browser checks run against; decided once by the global set-up.

export type Target =
  | { kind: 'test-host'; baseUrl: string; bridgeScript: string; token: string }
  | { kind: 'preview'; baseUrl: string; distDir: string };

declare module 'vitest' {
  export interface ProvidedContext {
    target: Target;
  }
}
