// Texts of the alert card, derived from the host's alert record.

import type { ToastNotificationPayload } from '../../api/types';

/** The small figure beside the title: the size change, else the token count, else "Modified". */
export function metaPill(alert: Pick<ToastNotificationPayload, 'byteDelta' | 'tokenCount'>): string {
  if (alert.byteDelta !== 0) return `${alert.byteDelta > 0 ? '+' : ''}${alert.byteDelta} B`;
  if (alert.tokenCount > 0) return `${alert.tokenCount} ${alert.tokenCount === 1 ? 'token' : 'tokens'}`;
  return 'Modified';
}

export interface Segment {
  text: string;
  token: boolean;
}

// A placeholder: capitals, digits, "_", ":", "-", "–" and spaces between brackets. The class
// holds no "[", so each attempt ends at the next bracket and the scan stays linear.
const PLACEHOLDER = /\[[A-Z0-9_:\-– ]+\]/g;

/** Splits text into plain runs and placeholder runs, for drawing as elements (never as HTML). */
export function placeholderSegments(text: string): Segment[] {
  const segments: Segment[] = [];
  let at = 0;
  for (const match of text.matchAll(PLACEHOLDER)) {
    const start = match.index ?? 0;
    if (start > at) segments.push({ text: text.slice(at, start), token: false });
    segments.push({ text: match[0], token: true });
    at = start + match[0].length;
  }
  if (at < text.length) segments.push({ text: text.slice(at), token: false });
  return segments;
}

/** Styles that have room for the preview line. */
export function showsPreview(style: string): boolean {
  return style !== 'small_banner' && style !== 'apple_notification';
}
