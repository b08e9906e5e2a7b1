// Runs the desktop test host as a child: it prints "READY <address> <token>" once it serves, and
// ends when its standard input closes.

import { spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';

export interface RunningTestHost {
  address: string;
  token: string;
  bridgeScript: string;
  stop(): Promise<void>;
}

const READY_TIMEOUT_MS = 30_000;
const EXIT_TIMEOUT_MS = 10_000;

function waitForReady(child: ChildProcess): Promise<{ address: string; token: string }> {
  return new Promise((resolve, reject) => {
    if (!child.stdout) return reject(new Error('test host has no output pipe'));
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('test host printed no READY line')), READY_TIMEOUT_MS);
    child.once('exit', (code) => reject(new Error(`test host exited early with ${code}`)));
    lines.on('line', (line) => {
      const [, address, token] = /^READY (\S+) (\S+)\s*$/.exec(line) ?? [];
      if (!address || !token) return;
      clearTimeout(timer);
      const base = address.startsWith('http') ? address : `http://${address}`;
      resolve({ address: base.replace(/\/$/, ''), token });
    });
  });
}

function stopChild(child: ChildProcess): Promise<void> {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    const timer = setTimeout(() => child.kill('SIGKILL'), EXIT_TIMEOUT_MS);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.stdin?.end();
  });
}

export async function startTestHost(binary: string): Promise<RunningTestHost> {
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  try {
    const { address, token } = await waitForReady(child);
    const response = await fetch(`${address}/__bridge/bridge.js?token=${encodeURIComponent(token)}`, {
      headers: { 'X-Quivra-Token': token },
    });
    if (!response.ok) throw new Error(`bridge script answered ${response.status}`);
    const bridgeScript = await response.text();
    return { address, token, bridgeScript, stop: () => stopChild(child) };
  } catch (reason) {
    await stopChild(child);
    throw reason;
  }
}
