// Turns the detectors' overlapping candidates into the applied spans, their placeholders and the
// per-text vault.

import { isChecksumKind } from './rules';
import { placeholdersIn } from './tokens';
import type { Candidate, PreviewKind, PreviewSpan, PreviewVaultItem, TextRange } from './types';

function byLengthThenStart(a: Candidate, b: Candidate): number {
  return b.end - b.start - (a.end - a.start) || a.start - b.start;
}

/** Candidates by priority, then length, then start; ties keep the detectors' order. */
function rankCandidates(textLength: number, candidates: readonly Candidate[]): Candidate[] {
  const byPriority = new Map<number, Candidate[]>();
  for (const c of candidates) {
    if (c.start < 0 || c.end <= c.start || c.end > textLength) continue;
    const bucket = byPriority.get(c.rule.priority);
    if (bucket === undefined) byPriority.set(c.rule.priority, [c]);
    else bucket.push(c);
  }
  const ranked: Candidate[] = [];
  for (const priority of [...byPriority.keys()].sort((a, b) => b - a)) {
    const bucket = byPriority.get(priority) ?? [];
    // Detectors mostly report in text order with equal lengths; sort only when that is not so.
    let sorted = true;
    for (let i = 1; sorted && i < bucket.length; i += 1) {
      sorted = byLengthThenStart(bucket[i - 1] as Candidate, bucket[i] as Candidate) <= 0;
    }
    if (!sorted) bucket.sort(byLengthThenStart);
    for (const c of bucket) ranked.push(c);
  }
  return ranked;
}

/**
 * Takes candidates by priority, then length, then start, skipping any that overlaps a kept range or
 * an earlier choice; returns the chosen ones in text order.
 */
export function resolveCandidates(
  textLength: number,
  candidates: readonly Candidate[],
  kept: readonly TextRange[],
): Candidate[] {
  const ranked = rankCandidates(textLength, candidates);
  const used = new Uint8Array(textLength);
  for (const range of kept) used.fill(1, range.start, range.end);
  const taken: Candidate[] = [];
  let inOrder = true;
  for (const candidate of ranked) {
    let free = true;
    for (let i = candidate.start; free && i < candidate.end; i += 1) free = used[i] === 0;
    if (!free) continue;
    used.fill(1, candidate.start, candidate.end);
    const previous = taken[taken.length - 1];
    if (previous !== undefined && previous.start > candidate.start) inOrder = false;
    taken.push(candidate);
  }
  return inOrder ? taken : taken.sort((a, b) => a.start - b.start);
}

interface VaultDraft {
  readonly placeholder: string;
  value: string;
  readonly variants: Set<string>;
  readonly kind: PreviewKind;
  readonly layer: PreviewVaultItem['layer'];
  readonly validator: string;
  count: number;
  readonly corefGroup: string | null;
}

const CHUNK = 8192;

/**
 * The text with each span replaced by its placeholder, written code unit by code unit into one
 * buffer: hostile input can hold a span every few characters, and a string piece per span would
 * cost far more than the copy.
 */
function replaceSpans(text: string, spans: readonly PreviewSpan[]): string {
  let length = text.length;
  for (const span of spans) length += span.placeholder.length - (span.end - span.start);
  const out = new Uint16Array(length);
  let o = 0;
  let copied = 0;
  const copy = (source: string, from: number, to: number): void => {
    for (let i = from; i < to; i += 1) out[o++] = source.charCodeAt(i);
  };
  for (const span of spans) {
    copy(text, copied, span.start);
    copy(span.placeholder, 0, span.placeholder.length);
    copied = span.end;
  }
  copy(text, copied, text.length);
  let result = '';
  for (let i = 0; i < length; i += CHUNK) result += String.fromCharCode(...out.subarray(i, i + CHUNK));
  return result;
}

export interface Placement {
  readonly scrubbedText: string;
  readonly spans: PreviewSpan[];
  readonly vaultItems: PreviewVaultItem[];
}

/**
 * Gives each span its placeholder: bands keep their fixed text; every other span reuses the
 * placeholder of its key or takes the next free number of its kind, never one the input already holds.
 */
export function placeSpans(text: string, taken: readonly Candidate[]): Placement {
  const existing = placeholdersIn(text);
  const lastNumber = new Map<PreviewKind, number>();
  const byKey = new Map<string, VaultDraft>();
  const drafts: VaultDraft[] = [];
  const spans: PreviewSpan[] = [];

  taken.forEach((candidate, index) => {
    const { kind, layer, validator } = candidate.rule;
    const found = text.slice(candidate.start, candidate.end);
    let placeholder = candidate.fixedPlaceholder;
    if (placeholder === null) {
      const key = candidate.corefKey ?? `${kind}::${found.trim().toLowerCase()}`;
      let draft = byKey.get(key);
      if (draft === undefined) {
        let n = (lastNumber.get(kind) ?? 0) + 1;
        while (existing.has(`[${kind}_${String(n)}]`)) n += 1;
        lastNumber.set(kind, n);
        draft = {
          placeholder: `[${kind}_${String(n)}]`,
          value: found,
          variants: new Set<string>(),
          kind,
          layer,
          validator,
          count: 0,
          corefGroup: candidate.corefKey ?? null,
        };
        byKey.set(key, draft);
        drafts.push(draft);
      }
      draft.count += 1;
      draft.variants.add(found);
      if (found.length > draft.value.length) draft.value = found;
      placeholder = draft.placeholder;
    }
    spans.push({
      id: `span-${String(index)}-${String(candidate.start)}`,
      start: candidate.start,
      end: candidate.end,
      text: found,
      placeholder,
      kind,
      layer,
      validator,
      verified: isChecksumKind(kind),
      corefGroup: candidate.corefKey ?? null,
    });
  });

  return { scrubbedText: replaceSpans(text, spans), spans, vaultItems: drafts.map((d) => ({ ...d, variants: [...d.variants] })) };
}
