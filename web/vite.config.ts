import { defineConfig } from 'vitest/config';
import { PAGE_POLICY } from './pagePolicy';

// The build is exactly index.html, one script and one stylesheet: the desktop host embeds these
// three files, so nothing may be split off or copied from a public folder.
export default defineConfig({
  publicDir: false,
  server: { host: '127.0.0.1', port: 5188, strictPort: true },
  preview: {
    host: '127.0.0.1',
    port: 5188,
    strictPort: true,
    headers: { 'Content-Security-Policy': PAGE_POLICY },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    cssCodeSplit: false,
    modulePreload: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: { inlineDynamicImports: true, assetFileNames: 'assets/index-[hash][extname]' },
    },
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'lint/**/*.test.ts'],
    environment: 'jsdom',
    globals: true,
    restoreMocks: true,
    // Room for a loaded machine; nothing here measures speed.
    testTimeout: 20_000,
    setupFiles: ['src/testSetup.ts'],
  },
});
