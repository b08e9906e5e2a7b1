// Restores placeholders in a reply from the vault of the text that was scrubbed, except where
// restoring could send a real value off the machine (inside link regions) and for bands, which
// stand for a range, not a value.

import { findLinkRegions } from './linkRegions';
import { placeholderTokenEnd } from './tokens';
import type { RehydrationResult, RehydrationSegment, RehydrationVaultEntry, SegmentStatus } from './types';

const BAND_OPENERS = ['[BETRAG:', '[DATUM:'] as const;

function vaultValues(vault: readonly RehydrationVaultEntry[]): Map<string, string> {
  const values = new Map<string, string>();
  // Callers outside the type checker may pass anything; read only well-formed entries.
  const items: readonly unknown[] = Array.isArray(vault) ? vault : [];
  for (const item of items) {
    if (item === null || typeof item !== 'object') continue;
    const { placeholder, value } = item as Partial<Record<keyof RehydrationVaultEntry, unknown>>;
    if (typeof placeholder === 'string' && typeof value === 'string' && !values.has(placeholder)) {
      values.set(placeholder, value);
    }
  }
  return values;
}

/** Rehydrates `reply`; joining the segment texts gives the rehydrated reply. */
export function rehydratePreview(reply: string, vault: readonly RehydrationVaultEntry[]): RehydrationResult {
  const text = typeof reply === 'string' ? reply : '';
  const values = vaultValues(vault);
  const regions = findLinkRegions(text);
  const segments: RehydrationSegment[] = [];
  let restoredCount = 0;
  let withheldCount = 0;

  const push = (segmentText: string, status: SegmentStatus): void => {
    if (segmentText === '') return;
    const last = segments[segments.length - 1];
    if (status === 'plain' && last !== undefined && last.status === 'plain') {
      segments[segments.length - 1] = { text: last.text + segmentText, status };
    } else {
      segments.push({ text: segmentText, status });
    }
  };

  let region = 0;
  const insideLink = (at: number): boolean => {
    while (region < regions.length && (regions[region]?.end ?? 0) <= at) region += 1;
    const current = regions[region];
    return current !== undefined && current.start <= at;
  };

  // One search for the next "]" serves every band opener before it.
  let nextClose = -1;
  let plainFrom = 0;
  let at = text.indexOf('[');
  while (at >= 0) {
    let end = -1;
    let status: SegmentStatus = 'plain';
    let replacement = '';
    const next = text.charCodeAt(at + 1);
    if ((next === 66 || next === 68) && BAND_OPENERS.some((opener) => text.startsWith(opener, at))) {
      if (nextClose !== text.length && nextClose < at) {
        const found = text.indexOf(']', at);
        nextClose = found < 0 ? text.length : found;
      }
      if (nextClose < text.length) {
        end = nextClose + 1;
        status = 'generalised';
        replacement = text.slice(at, end);
      }
    } else {
      const tokenEnd = placeholderTokenEnd(text, at);
      const value = tokenEnd > 0 ? values.get(text.slice(at, tokenEnd)) : undefined;
      if (value !== undefined) {
        end = tokenEnd;
        if (insideLink(at)) {
          status = 'withheld_linkctx';
          replacement = text.slice(at, end);
          withheldCount += 1;
        } else {
          status = 'restored';
          replacement = value;
          restoredCount += 1;
        }
      }
    }
    if (end > 0) {
      push(text.slice(plainFrom, at), 'plain');
      push(replacement, status);
      plainFrom = end;
      at = text.indexOf('[', end);
    } else {
      at = text.indexOf('[', at + 1);
    }
  }
  push(text.slice(plainFrom), 'plain');
  return { segments, restoredCount, withheldCount };
}
