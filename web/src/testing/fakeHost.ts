// A recording stand-in for the desktop host's page object.

type Handler = (payload: unknown) => void;

export interface InvokeRecord {
  cmd: string;
  /** Exactly what the page passed after the name; empty when it passed nothing. */
  rest: unknown[];
}

export interface FakeHost {
  invokes: InvokeRecord[];
  /** Event names in the order listeners were registered. */
  registrations: string[];
  emit(event: string, payload: unknown): void;
  listenerCount(event?: string): number;
}

export interface FakeHostOptions {
  answer?: (cmd: string, args: unknown) => unknown;
  /** Lets a test hold back the answer to a listen call. */
  listenGate?: (event: string) => Promise<void>;
}

export function installFakeHost(options: FakeHostOptions = {}): FakeHost {
  const listeners = new Map<string, Set<Handler>>();
  const fake: FakeHost = {
    invokes: [],
    registrations: [],
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    listenerCount(event) {
      if (event !== undefined) return listeners.get(event)?.size ?? 0;
      let total = 0;
      for (const set of listeners.values()) total += set.size;
      return total;
    },
  };
  (globalThis as Record<string, unknown>).__QUIVRA_HOST__ = {
    invoke(cmd: string, ...rest: unknown[]) {
      fake.invokes.push({ cmd, rest });
      try {
        return Promise.resolve(options.answer ? options.answer(cmd, rest[0]) : null);
      } catch (reason) {
        return Promise.reject(reason);
      }
    },
    async listen(event: string, handler: Handler) {
      fake.registrations.push(event);
      await options.listenGate?.(event);
      const set = listeners.get(event) ?? new Set<Handler>();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
  return fake;
}

export function removeFakeHost(): void {
  delete (globalThis as Record<string, unknown>).__QUIVRA_HOST__;
}
