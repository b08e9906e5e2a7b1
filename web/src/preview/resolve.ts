// Turns the detectors' overlapping candidates into the applied spans, their placeholders and the
// per-text vault.

import { placeholdersIn } from './tokens';
import type { Candidate, PreviewKind, PreviewSpan, PreviewVaultItem, TextRange } from './types';

/**
 * Takes candidates by priority, then length, then start, skipping any that overlaps a kept range or
 * an earlier choice; returns the chosen ones in text order.
 */
export function resolveCandidates(
  textLength: number,
  candidates: readonly Candidate[],
  kept: readonly TextRange[],
): Candidate[] {
  const ranked = candidates
    .filter((c) => c.start >= 0 && c.end > c.start && c.end <= textLength)
    .sort((a, b) => b.priority - a.priority || b.end - b.start - (a.end - a.start) || a.start - b.start);
  const used = new Uint8Array(textLength);
  for (const range of kept) used.fill(1, range.start, range.end);
  const taken: Candidate[] = [];
  for (const candidate of ranked) {
    let free = true;
    for (let i = candidate.start; free && i < candidate.end; i += 1) free = used[i] === 0;
    if (!free) continue;
    used.fill(1, candidate.start, candidate.end);
    taken.push(candidate);
  }
  return taken.sort((a, b) => a.start - b.start);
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
  const pieces: string[] = [];
  let copied = 0;

  taken.forEach((candidate, index) => {
    let placeholder = candidate.fixedPlaceholder;
    if (placeholder === undefined) {
      const key = candidate.corefKey ?? `${candidate.kind}::${candidate.text.trim().toLowerCase()}`;
      let draft = byKey.get(key);
      if (draft === undefined) {
        let n = (lastNumber.get(candidate.kind) ?? 0) + 1;
        while (existing.has(`[${candidate.kind}_${n}]`)) n += 1;
        lastNumber.set(candidate.kind, n);
        draft = {
          placeholder: `[${candidate.kind}_${n}]`,
          value: candidate.text,
          variants: new Set<string>(),
          kind: candidate.kind,
          layer: candidate.layer,
          validator: candidate.validator,
          count: 0,
          corefGroup: candidate.corefKey ?? null,
        };
        byKey.set(key, draft);
        drafts.push(draft);
      }
      draft.count += 1;
      draft.variants.add(candidate.text);
      if (candidate.text.length > draft.value.length) draft.value = candidate.text;
      placeholder = draft.placeholder;
    }
    spans.push({
      id: `span-${index}-${candidate.start}`,
      start: candidate.start,
      end: candidate.end,
      text: candidate.text,
      placeholder,
      kind: candidate.kind,
      layer: candidate.layer,
      validator: candidate.validator,
      verified: candidate.verified,
      corefGroup: candidate.corefKey ?? null,
    });
    pieces.push(text.slice(copied, candidate.start), placeholder);
    copied = candidate.end;
  });
  pieces.push(text.slice(copied));

  return { scrubbedText: pieces.join(''), spans, vaultItems: drafts.map((d) => ({ ...d, variants: [...d.variants] })) };
}
