import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, preview } from 'vite';
import type { TestProject } from 'vitest/node';
import { freePort } from './ports';
import type { Target } from './target';
import { startTestHost, type RunningTestHost } from './testHost';

const webDir = fileURLToPath(new URL('../..', import.meta.url));

async function startPreview(): Promise<{ target: Target; stop: () => Promise<void> }> {
  // A private build, so web/dist (embedded by the desktop build) is never touched by the checks.
  const distDir = mkdtempSync(join(tmpdir(), 'quivra-web-e2e-'));
  await build({ root: webDir, logLevel: 'warn', build: { outDir: distDir, emptyOutDir: true } });
  const port = await freePort();
  const server = await preview({
    root: webDir,
    logLevel: 'warn',
    build: { outDir: distDir },
    preview: { host: '127.0.0.1', port, strictPort: true, open: false },
  });
  return {
    target: { kind: 'preview', baseUrl: `http://127.0.0.1:${port}`, distDir },
    stop: async () => {
      await new Promise<void>((resolve) => server.httpServer.close(() => resolve()));
      rmSync(distDir, { recursive: true, force: true });
    },
  };
}

// A test host built before the command bodies answers every command with "not found"; the views
// cannot be checked against it yet, so the checks run against the stand-in instead.
async function servesCommands(host: RunningTestHost): Promise<boolean> {
  const response = await fetch(`${host.address}/__bridge/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quivra-Token': host.token },
    body: JSON.stringify({ cmd: 'get_desktop_status', args: null }),
  });
  const reply = (await response.json()) as { ok: boolean; error?: string };
  return reply.ok || reply.error !== 'Command not found.';
}

async function usableTestHost(binary: string | undefined): Promise<string | null> {
  if (!binary || !existsSync(binary)) return null;
  const host = await startTestHost(binary);
  const serves = await servesCommands(host);
  await host.stop();
  if (!serves) console.warn('quivra_test_host serves no commands yet; the browser checks use the stand-in host.');
  return serves ? binary : null;
}

export default async function setup(project: TestProject) {
  const preview = await startPreview();
  // Each file starts a host of its own from this binary (support/fileHost.ts).
  project.provide('testHostBinary', await usableTestHost(process.env.QUIVRA_TEST_HOST));
  project.provide('standInTarget', preview.target);
  project.provide('previewBaseUrl', preview.target.baseUrl);
  return async () => {
    await preview.stop();
  };
}
