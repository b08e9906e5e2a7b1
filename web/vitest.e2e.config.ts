import { defineConfig } from 'vitest/config';

// Browser checks: Debian's chromium driven by playwright-core against the test host when it is
// built (a fresh one for every file), otherwise against the production bundle under `vite preview`
// with a stand-in host.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['e2e/support/globalSetup.ts'],
    setupFiles: ['e2e/support/fileHost.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 180_000,
  },
});
