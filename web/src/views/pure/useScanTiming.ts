import { useEffect, useState } from 'react';

export const SCAN_BAR_DELAY_MS = 110;
const ELAPSED_TICK_MS = 100;

/** Progress shows only for scans that outlast a short delay, so quick answers never flicker. */
export function useScanTiming(scanVisible: boolean): { barShown: boolean; elapsedMs: number } {
  const [barShown, setBarShown] = useState(false);
  const [elapsedMs, setElapsedMs] = useState(0);

  useEffect(() => {
    if (!scanVisible) return;
    let ticks = 0;
    const bar = setTimeout(() => setBarShown(true), SCAN_BAR_DELAY_MS);
    const clock = setInterval(() => {
      ticks += 1;
      setElapsedMs(ticks * ELAPSED_TICK_MS);
    }, ELAPSED_TICK_MS);
    return () => {
      clearTimeout(bar);
      clearInterval(clock);
      setBarShown(false);
      setElapsedMs(0);
    };
  }, [scanVisible]);

  return { barShown: scanVisible && barShown, elapsedMs };
}
