import { describe, expect, it } from 'vitest';
import { runPreviewEngine } from './engine';
import { findLinkRegions } from './linkRegions';
import { rehydratePreview } from './rehydrator';
import type { PreviewEngineOptions } from './types';

/** Small deterministic generator so a failure always reproduces from its seed. */
function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SHAPES = [
  'CH93 0076 2011 6238 5295 7',
  'DE43123456789012345678',
  'NO2812345678901',
  'XK051212012345678906',
  '756.1234.5678.97',
  '7560000000071',
  'CHE-123.456.788',
  '4111 1111 1111 1111',
  '4222222222222',
  'corin.vogelsang@example.com',
  '+41 79 123 45 67',
  'sk-ant-api03-EXAMPLEEXAMPLEEXAMPLE',
  'sk_test_EXAMPLEEXAMPLEEX',
  'AKIAEXAMPLEEXAMPLE00',
  'ghp_EXAMPLEEXAMPLEEXAMPLE',
  'eyJFWEFNUExFIjoxfQ.RVhBTVBMRUVYQU1QTEU.RVhBTVBMRQ',
  'postgres://u:EXAMPLE@db.example.invalid/x',
  '-----BEGIN PRIVATE KEY-----\nRVhB\n-----END PRIVATE KEY-----',
  'dG9rZW46IEVYQU1QTEVFWEFNUExF',
  'Jonas Waldegg',
  'Dr. Annelie Brunnschweiler',
  'Herr Waldegg',
  'Frau Hallwyler',
  'Ostrel AG',
  'Lindmatt Treuhand AG',
  'CHF 4’250’000.–',
  'USD 1,000',
  '14.03.2026',
  '31.02.2026',
  'BGE 145 III 22',
  'Art. 321 StGB',
  'OR Art. 97',
  'https://e.invalid/',
  '](',
  '<a href="',
  '//',
  'www.',
  '[PERSON_1]',
  '[IBAN_2]',
  '[BETRAG: <100k]',
] as const;

const NOISE = Array.from('aZü 9\n.,;:-_/@+=[]()<>"\'’–#');

function pick<T>(random: () => number, items: readonly T[]): T {
  return items[Math.floor(random() * items.length)] as T;
}

function randomText(random: () => number): string {
  let text = '';
  const pieces = 1 + Math.floor(random() * 12);
  for (let p = 0; p < pieces; p += 1) {
    if (random() < 0.55) text += pick(random, SHAPES);
    const noise = Math.floor(random() * 6);
    for (let k = 0; k < noise; k += 1) text += pick(random, NOISE);
  }
  return text;
}

function randomOptions(random: () => number): PreviewEngineOptions {
  return {
    generalise: random() < 0.8,
    nameRecognition: random() < 0.8,
    gazetteer: random() < 0.5 ? ['Ostrel AG', 'Waldegg'] : ['Lindmatt Treuhand AG'],
  };
}

describe('random texts', () => {
  it('keep every invariant of scrubbing and rehydration', () => {
    const random = seededRandom(20240611);
    const seen = { spans: 0, restored: 0, withheld: 0, kept: 0 };
    for (let round = 0; round < 400; round += 1) {
      const input = randomText(random);
      const options = randomOptions(random);
      const context = JSON.stringify({ round, input, options });
      const result = runPreviewEngine(input, options);

      let rebuilt = '';
      let expectedRehydrated = '';
      let copied = 0;
      let restored = 0;
      let withheld = 0;
      const vault = new Map(result.vaultItems.map((item) => [item.placeholder, item.value]));
      const tokenOffsets: Array<{ at: number; placeholder: string }> = [];
      for (const span of result.spans) {
        expect(span.start, context).toBeGreaterThanOrEqual(copied);
        expect(span.text, context).toBe(input.slice(span.start, span.end));
        for (const citation of result.keptCitations) {
          expect(span.end <= citation.start || span.start >= citation.end, context).toBe(true);
        }
        rebuilt += input.slice(copied, span.start);
        tokenOffsets.push({ at: rebuilt.length, placeholder: span.placeholder });
        rebuilt += span.placeholder;
        copied = span.end;
      }
      rebuilt += input.slice(copied);
      expect(result.scrubbedText, context).toBe(rebuilt);

      const regions = findLinkRegions(result.scrubbedText);
      const inLink = (at: number): boolean => regions.some((r) => r.start <= at && at < r.end);
      let from = 0;
      for (const { at, placeholder } of tokenOffsets) {
        expectedRehydrated += result.scrubbedText.slice(from, at);
        const value = vault.get(placeholder);
        if (value === undefined || inLink(at)) {
          expectedRehydrated += placeholder;
          if (value !== undefined) withheld += 1;
        } else {
          expectedRehydrated += value;
          restored += 1;
        }
        from = at + placeholder.length;
      }
      expectedRehydrated += result.scrubbedText.slice(from);

      const rehydrated = rehydratePreview(result.scrubbedText, result.vaultItems);
      expect(rehydrated.segments.map((s) => s.text).join(''), context).toBe(expectedRehydrated);
      expect([rehydrated.restoredCount, rehydrated.withheldCount], context).toEqual([restored, withheld]);
      expect(Object.values(result.layerCounts).reduce((a, b) => a + b, 0), context).toBe(result.spans.length);
      seen.spans += result.spans.length;
      seen.restored += restored;
      seen.withheld += withheld;
      seen.kept += result.keptCitations.length;
    }
    // The generator must actually reach every branch checked above.
    expect(Math.min(seen.spans, seen.restored, seen.withheld, seen.kept)).toBeGreaterThan(50);
  });
});
