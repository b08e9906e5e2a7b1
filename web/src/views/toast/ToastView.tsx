import { useEffect, useLayoutEffect, useState } from 'react';
import { getLastToastPayload, hideToastOverlay } from '../../api/commands';
import type { ToastNotificationPayload } from '../../api/types';
import { useToastListener } from '../../api/useHostEvents';
import { ToastAlert } from './ToastCard';

/**
 * Whether the page has drawn a frame since the view mounted. Assistive technology picks up a live
 * region from the drawn page; text put into a region it has not seen yet may never be announced.
 */
function useDrawnOnce(): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    // The first callback runs before the frame that draws the region, the second after it.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => setDrawn(true));
    });
    return () => cancelAnimationFrame(frame);
  }, []);
  return drawn;
}

/** The alert window: the last alert the host raised, and each new one as it arrives. */
export function ToastView() {
  const [alert, setAlert] = useState<ToastNotificationPayload | null>(null);
  // The page starts with the first alert, so that alert is held back until its region is drawn.
  const regionDrawn = useDrawnOnce();

  // The window itself is transparent; only the card is seen.
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-toast-window', 'true');
    return () => root.removeAttribute('data-toast-window');
  }, []);

  useEffect(() => {
    let mounted = true;
    getLastToastPayload().then(
      (held) => {
        // An alert that arrived meanwhile is newer than the one the host held.
        if (mounted && held) setAlert((shown) => shown ?? held);
      },
      () => {
        // Nothing to show until the next alert arrives.
      },
    );
    return () => {
      mounted = false;
    };
  }, []);

  useToastListener(setAlert);

  // The host hides the window; the page never hides itself.
  return (
    <main className="qv-toast-window">
      <h1 className="visually-hidden">Clipboard alerts</h1>
      <ToastAlert
        alert={regionDrawn ? alert : null}
        standalone
        onDismiss={() => void hideToastOverlay().catch(() => {})}
      />
    </main>
  );
}
