// Every file's checks start from a host of their own: nothing one file changes (history, vault,
// settings, rules, the simulated clipboard) reaches the next.

import { afterAll, beforeAll, inject } from 'vitest';
import { useTarget } from './target';
import { startTestHost, type RunningTestHost } from './testHost';

let host: RunningTestHost | null = null;

beforeAll(async () => {
  const binary = inject('testHostBinary');
  if (!binary) return;
  host = await startTestHost(binary);
  useTarget({ kind: 'test-host', baseUrl: host.address, bridgeScript: host.bridgeScript, token: host.token });
});

afterAll(async () => {
  useTarget(null);
  await host?.stop();
  host = null;
});
