// The desktop shell places this object on the page before any script runs. In an ordinary
// browser it is missing and the command API falls back to the in-page preview.

export type Unsubscribe = () => void;

export interface QuivraHost {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unsubscribe>;
}

const HOST_GLOBAL = '__QUIVRA_HOST__';

/** The host object when present; looked up anew on every call, so a host added later is seen. */
export function currentHost(): QuivraHost | null {
  const candidate: unknown = (globalThis as Record<string, unknown>)[HOST_GLOBAL];
  if (typeof candidate !== 'object' || candidate === null) return null;
  if (typeof (candidate as { invoke?: unknown }).invoke !== 'function') return null;
  return candidate as QuivraHost;
}

export function isHostPresent(): boolean {
  return currentHost() !== null;
}

/**
 * Calls a host command. Argument-less commands get no argument object. The host's result and
 * rejection (the command's own error text) pass through untouched.
 */
export async function hostInvoke(
  host: QuivraHost,
  cmd: string,
  args: Record<string, unknown> | undefined,
): Promise<unknown> {
  return args === undefined ? await host.invoke(cmd) : await host.invoke(cmd, args);
}

/** Registers one host event listener; resolves to its unsubscribe operation. */
export async function hostListen(
  host: QuivraHost,
  event: string,
  handler: (payload: unknown) => void,
): Promise<Unsubscribe> {
  if (typeof host.listen !== 'function') throw new Error('The host offers no event listening.');
  return await host.listen(event, handler);
}
