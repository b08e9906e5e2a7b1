// Mounts the workbench hook under StrictMode against a held host, with fake timers, and runs the
// mount sequence to its end.

import { act, renderHook } from '@testing-library/react';
import { StrictMode, createElement, type ReactNode } from 'react';
import { vi } from 'vitest';
import type { ThemeId } from '../shared/themes';
import { useWorkbench } from '../workbench/useWorkbench';
import { answerFrom, installHeldHost, settle, type HeldHost } from './heldHost';
import * as records from './records';

/** A fixed answer, a function of the arguments, or HOLD to let the test answer. */
export type Answer = unknown;
export type Answers = Record<string, Answer>;

export const MOUNT_ANSWERS: Answers = {
  get_desktop_status: () => records.status(),
  get_local_engines_status: () => records.engines(),
  list_vault_metadata: () => [],
  list_clipboard_history: () => [],
};

export interface MountedWorkbench {
  host: HeldHost;
  state: () => ReturnType<typeof useWorkbench>['state'];
  ops: () => ReturnType<typeof useWorkbench>['ops'];
  /** Commands sent since the mount sequence ended (or since the last `forget`). */
  sent: () => Array<{ cmd: string; args: Record<string, unknown> | undefined }>;
  forget: () => void;
  /** Answers from now on, over the mount answers. */
  answerWith: (answers: Answers) => void;
  setTheme: (theme: ThemeId) => Promise<void>;
  advance: (ms: number) => Promise<void>;
  run: (operation: () => unknown) => Promise<void>;
  unmount: () => void;
}

export async function mountWorkbench(
  options: { answers?: Answers; theme?: ThemeId } = {},
): Promise<MountedWorkbench> {
  // File reads finish on an immediate, so those are faked along with the timers.
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'setImmediate', 'clearImmediate', 'Date'],
  });
  const host = installHeldHost(answerFrom({ ...MOUNT_ANSWERS, ...options.answers }));
  const view = renderHook(({ theme }: { theme: ThemeId }) => useWorkbench(theme, 'dark'), {
    initialProps: { theme: options.theme ?? 'dark' },
    wrapper: ({ children }: { children: ReactNode }) => createElement(StrictMode, null, children),
  });
  await settle();
  let mark = host.calls.length;
  return {
    host,
    state: () => view.result.current.state,
    ops: () => view.result.current.ops,
    sent: () => host.calls.slice(mark).map(({ cmd, args }) => ({ cmd, args })),
    forget: () => {
      mark = host.calls.length;
    },
    answerWith: (answers) => host.setAuto(answerFrom({ ...MOUNT_ANSWERS, ...options.answers, ...answers })),
    setTheme: async (theme) => {
      view.rerender({ theme });
      await settle();
    },
    advance: async (ms) => {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(ms);
      });
      await settle();
    },
    run: async (operation) => {
      await act(async () => {
        void operation();
      });
      await settle();
    },
    unmount: () => view.unmount(),
  };
}
