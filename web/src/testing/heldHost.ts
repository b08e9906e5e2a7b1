// A recording stand-in for the desktop host whose answers the test gives, in any order. Commands
// that `auto` answers resolve at once; every other call waits until the test answers or fails it.

import { act } from '@testing-library/react';

type Handler = (payload: unknown) => void;

export const HOLD = Symbol('hold');

export interface HeldCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
  settled: boolean;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export type AutoAnswer = (cmd: string, args: Record<string, unknown> | undefined) => unknown;

export interface HeldHost {
  calls: HeldCall[];
  /** Command names in call order. */
  names(): string[];
  /** The calls of one command, in order. */
  callsOf(cmd: string): HeldCall[];
  pending(cmd?: string): HeldCall[];
  /** The index-th waiting call of `cmd`; throws when there is none. */
  waiting(cmd: string, index?: number): HeldCall;
  /** Answers the oldest waiting call of `cmd` (or the given one) and lets the page react. */
  answer(cmd: string | HeldCall, value: unknown): Promise<void>;
  fail(cmd: string | HeldCall, reason: unknown): Promise<void>;
  emit(event: string, payload: unknown): Promise<void>;
  listenerCount(event?: string): number;
  /** Replaces the automatic answers from now on. */
  setAuto(auto: AutoAnswer): void;
}

/**
 * Automatic answers from a table: a value, a function of the arguments (throwing to refuse), or
 * HOLD. Commands missing from the table wait for the test.
 */
export function answerFrom(answers: Record<string, unknown>): AutoAnswer {
  return (cmd, args) => {
    if (!(cmd in answers)) return HOLD;
    const answer = answers[cmd];
    if (answer === HOLD) return HOLD;
    return typeof answer === 'function' ? (answer as (given: unknown) => unknown)(args) : answer;
  };
}

/** Lets every chained promise of the page run, inside act. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let tick = 0; tick < 20; tick += 1) await Promise.resolve();
  });
}

export function installHeldHost(auto: AutoAnswer = () => HOLD): HeldHost {
  const listeners = new Map<string, Set<Handler>>();
  let answerAuto = auto;
  const calls: HeldCall[] = [];

  const pick = (target: string | HeldCall): HeldCall => {
    if (typeof target !== 'string') return target;
    const call = calls.find((entry) => entry.cmd === target && !entry.settled);
    if (!call) throw new Error(`no waiting call of ${target}; calls: ${calls.map((c) => c.cmd).join(', ')}`);
    return call;
  };

  const host: HeldHost = {
    calls,
    names: () => calls.map((call) => call.cmd),
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd),
    pending: (cmd) => calls.filter((call) => !call.settled && (cmd === undefined || call.cmd === cmd)),
    waiting(cmd, index = 0) {
      const call = host.pending(cmd)[index];
      if (!call) throw new Error(`no waiting call ${index} of ${cmd}`);
      return call;
    },
    async answer(target, value) {
      const call = pick(target);
      call.settled = true;
      call.resolve(value);
      await settle();
    },
    async fail(target, reason) {
      const call = pick(target);
      call.settled = true;
      call.reject(reason);
      await settle();
    },
    async emit(event, payload) {
      await act(async () => {
        for (const handler of listeners.get(event) ?? []) handler(payload);
      });
      await settle();
    },
    listenerCount(event) {
      if (event !== undefined) return listeners.get(event)?.size ?? 0;
      let total = 0;
      for (const set of listeners.values()) total += set.size;
      return total;
    },
    setAuto(next) {
      answerAuto = next;
    },
  };

  (globalThis as Record<string, unknown>).__QUIVRA_HOST__ = {
    invoke(cmd: string, args?: Record<string, unknown>) {
      return new Promise((resolve, reject) => {
        const call: HeldCall = { cmd, args, settled: false, resolve, reject };
        calls.push(call);
        let automatic: unknown;
        try {
          automatic = answerAuto(cmd, args);
        } catch (reason) {
          call.settled = true;
          reject(reason);
          return;
        }
        if (automatic === HOLD) return;
        call.settled = true;
        resolve(automatic);
      });
    },
    async listen(event: string, handler: Handler) {
      const set = listeners.get(event) ?? new Set<Handler>();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
  return host;
}
