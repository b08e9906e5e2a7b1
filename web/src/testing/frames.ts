// Display frames under the test's control: callbacks wait until `run` is called.

import { act } from '@testing-library/react';
import { vi } from 'vitest';

export interface Frames {
  pending(): number;
  run(): void;
}

export function installFrames(): Frames {
  const queue = new Map<number, FrameRequestCallback>();
  let next = 1;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    queue.set(next, callback);
    return next++;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => queue.delete(id));
  return {
    pending: () => queue.size,
    run: () =>
      act(() => {
        const callbacks = [...queue.values()];
        queue.clear();
        for (const callback of callbacks) callback(0);
      }),
  };
}
