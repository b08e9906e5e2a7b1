import { describe, expect, it } from 'vitest';
import { resolveCandidates } from './resolve';
import type { Candidate, TextRange } from './types';

function candidate(label: string, priority: number, start: number, end: number): Candidate {
  return { start, end, rule: { kind: 'ORG', layer: 'L3', validator: label, priority }, fixedPlaceholder: null, corefKey: null };
}

describe('resolution', () => {
  const rows: ReadonlyArray<{
    readonly name: string;
    readonly candidates: readonly Candidate[];
    readonly kept?: readonly TextRange[];
    readonly taken: readonly string[];
  }> = [
    {
      name: 'higher priority beats a longer overlap',
      candidates: [candidate('long', 90, 0, 20), candidate('high', 100, 5, 10)],
      taken: ['high'],
    },
    {
      name: 'equal priority: the longer wins',
      candidates: [candidate('short', 90, 0, 5), candidate('long', 90, 2, 12)],
      taken: ['long'],
    },
    {
      name: 'equal priority and length: the earlier start wins',
      candidates: [candidate('later', 90, 2, 7), candidate('earlier', 90, 0, 5)],
      taken: ['earlier'],
    },
    {
      name: 'a loser does not block a third candidate it overlaps',
      candidates: [candidate('a', 100, 0, 4), candidate('b', 50, 3, 8), candidate('c', 60, 6, 9)],
      taken: ['a', 'c'],
    },
    {
      name: 'touching candidates are both taken, in text order',
      candidates: [candidate('right', 50, 5, 9), candidate('left', 100, 0, 5)],
      taken: ['left', 'right'],
    },
    {
      name: 'a candidate overlapping a kept range is dropped',
      candidates: [candidate('over', 100, 3, 8), candidate('clear', 10, 8, 12)],
      kept: [{ start: 0, end: 4 }],
      taken: ['clear'],
    },
    {
      name: 'empty and out-of-range candidates are ignored',
      candidates: [candidate('empty', 100, 4, 4), candidate('outside', 100, 10, 40), candidate('ok', 1, 0, 2)],
      taken: ['ok'],
    },
  ];
  it.each(rows.map((row) => [row.name, row] as const))('%s', (_name, row) => {
    expect(resolveCandidates(20, row.candidates, row.kept ?? []).map((c) => c.rule.validator)).toEqual(row.taken);
  });
});
