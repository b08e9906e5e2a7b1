// Hostile inputs for the in-page engine and rehydrator. The preview has no size cap and the studio
// scans on every change, so 512 KB must cost about eight times 64 KB, never the square.
import { bench, describe } from 'vitest';
import { runPreviewEngine } from '../src/preview/engine';
import { rehydratePreview } from '../src/preview/rehydrator';

const SIZES = [64 * 1024, 512 * 1024] as const;

function repeatTo(unit: string, length: number): string {
  return unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
}

const ENGINE_SHAPES: ReadonlyArray<readonly [string, string]> = [
  ['digits', '7561234567890418'],
  ['a.a.a without @', 'a.'],
  ['Base64 letters', 'QUtJQUVYQU1QTEVFWEFNUExFMDA'],
  ['[ repeated', '['],
  ['CHF 1’ repeated', 'CHF 1’'],
  ['Herr repeated', 'Herr '],
  ['saluted full names', 'Herr Marco Keller '],
  ['Base64 runs of 28 between spaces', 'dG9rZW46IEVYQU1QTEVFWEFNUExF '],
  ['IBAN starts', 'CH93 CH93-'],
  ['Art. and BGE repeated', 'Art. 1 BGE 2 OR '],
];

const VAULT = [{ placeholder: '[PERSON_1]', value: 'Jonas Waldegg' }];

const REHYDRATOR_SHAPES: ReadonlyArray<readonly [string, string]> = [
  ['[ repeated', '['],
  ['band openers without ]', '[BETRAG: '],
  ['Markdown targets without )', '](('],
  ['tags without >', '<a "'],
  ['placeholders', '[PERSON_1] '],
];

for (const size of SIZES) {
  describe(`engine, ${String(size / 1024)} KB`, () => {
    for (const [name, unit] of ENGINE_SHAPES) {
      const text = repeatTo(unit, size);
      bench(name, () => {
        runPreviewEngine(text);
      });
    }
  });

  describe(`rehydrator, ${String(size / 1024)} KB`, () => {
    for (const [name, unit] of REHYDRATOR_SHAPES) {
      const text = repeatTo(unit, size);
      bench(name, () => {
        rehydratePreview(text, VAULT);
      });
    }
  });
}
