// Without the host the page stands in for two things the host does: alert windows and the
// global scrub shortcut.

import { useEffect, useRef, useState } from 'react';
import type { ToastNotificationPayload } from '../../api/types';
import { useToastListener } from '../../api/useHostEvents';
import { ToastAlert } from '../toast/ToastCard';
import type { PureAdapters } from './pureAdapters';

export const ALERT_GRACE_MS = 150;

/** Each alert of the page shows until its duration (plus a short grace) has passed or it is clicked. */
export function PreviewAlerts() {
  const [alert, setAlert] = useState<ToastNotificationPayload | null>(null);
  useToastListener(setAlert);
  useEffect(() => {
    if (!alert) return;
    const timer = setTimeout(() => setAlert(null), alert.durationMs + ALERT_GRACE_MS);
    return () => clearTimeout(timer);
  }, [alert]);
  return <ToastAlert alert={alert} onDismiss={() => setAlert(null)} />;
}

export function isScrubShortcut(event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'metaKey' | 'ctrlKey'>): boolean {
  return event.shiftKey && (event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'v';
}

/** Cmd/Ctrl+Shift+V on the page scrubs the clipboard; a failure becomes the notice. */
export function usePageShortcut(active: boolean, adapters: PureAdapters): void {
  const current = useRef(adapters);
  current.current = adapters;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (!isScrubShortcut(event)) return;
      event.preventDefault();
      void current.current.act(current.current.scrubNow);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);
}
