// Drives the host from a check: the test host's control endpoint, or the stand-in inside the page.

import type { Page } from 'playwright-core';
import { target } from './browser';

export type ControlRequest =
  | { action: 'set_clipboard_text'; text: string }
  | { action: 'set_frontmost_app'; app: { bundleId?: string; name?: string } | null }
  | { action: 'emit'; event: string; payload?: unknown }
  | { action: 'window_log'; clear?: boolean };

export async function hostControl(page: Page, request: ControlRequest): Promise<unknown> {
  const current = target();
  if (current.kind === 'test-host') {
    const response = await fetch(`${current.baseUrl}/__test/control`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quivra-Token': current.token },
      body: JSON.stringify(request),
    });
    const reply = (await response.json()) as { ok: boolean; value?: unknown; error?: string };
    if (!reply.ok) throw new Error(reply.error ?? 'control request refused');
    return reply.value ?? null;
  }
  return page.evaluate(
    (body) => (window as unknown as { __standInControl(r: unknown): unknown }).__standInControl(body),
    request,
  );
}

/** Calls a host command from inside the page, through the same bridge the views use. */
export function invokeInPage(page: Page, cmd: string, args: unknown = null): Promise<unknown> {
  return page.evaluate(
    ([name, body]) =>
      (window as unknown as { __QUIVRA_HOST__: { invoke(c: string, a: unknown): Promise<unknown> } }).__QUIVRA_HOST__.invoke(
        name as string,
        body,
      ),
    [cmd, args] as const,
  );
}
