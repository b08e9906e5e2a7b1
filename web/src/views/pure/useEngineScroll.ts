import { useEffect } from 'react';

export const ENGINE_SCROLL_OFFSET_PX = 24;

/**
 * Brings the engines panel into view once it is laid out: two display frames after it opens or
 * is asked for again. Closing it, or leaving, cancels a scroll not yet made.
 */
export function useEngineScroll(open: boolean, requests: number): void {
  useEffect(() => {
    if (!open || requests <= 0) return;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        const panel = document.getElementById('pure-engines');
        if (!panel) return;
        const top = panel.getBoundingClientRect().top + window.scrollY - ENGINE_SCROLL_OFFSET_PX;
        window.scrollTo({ top: Math.max(0, top), behavior: 'smooth' });
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [open, requests]);
}
