import { useEffect } from 'react';

export const ENGINE_SCROLL_OFFSET_PX = 24;

/**
 * Brings the engines panel into view once it is laid out: two display frames after it opens or
 * is asked for again, its top 24 px below the top of the scrolling page. Closing it, or leaving,
 * cancels a scroll not yet made.
 */
export function useEngineScroll(open: boolean, requests: number): void {
  useEffect(() => {
    if (!open || requests <= 0) return;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        const panel = document.getElementById('pure-engines');
        const page = panel?.closest('.pure-main');
        if (!panel || !page) return;
        const top =
          panel.getBoundingClientRect().top - page.getBoundingClientRect().top + page.scrollTop - ENGINE_SCROLL_OFFSET_PX;
        page.scrollTo({ top: Math.max(0, top), behavior: 'smooth' });
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [open, requests]);
}
