// Name detectors: gazetteer organisations, the fixed sample persons and salutations. Persons carry
// a coreference key so that "Herr Vogelsang" and "Corin Vogelsang" share one placeholder.

import { isLetterAt, isUpperAt, isWhitespace, isWordAt, isWordBefore, nextCodePoint, skipWhitespace } from './chars';
import { makeCandidate, RULES } from './rules';
import type { Candidate } from './types';

/** Fictitious full names the in-page name recogniser knows. */
export const SAMPLE_PERSON_NAMES = [
  'Annelie Brunnschweiler',
  'Corin Vogelsang',
  'Matteo Ravasini',
  'Elodie Fasnacht',
  'Jonas Waldegg',
] as const;

const TITLES = ['Dr. ', 'Prof. ', 'RA '] as const;
const SALUTATIONS = ['Frau', 'Herr', 'Ms.', 'Mr.'] as const;

function isWholeWord(text: string, start: number, end: number): boolean {
  return !isWordBefore(text, start) && !isWordAt(text, end);
}

function personKey(surname: string): string {
  return `PERSON::${surname.toLowerCase()}`;
}

/** Every occurrence of each non-blank term as an exact, case-sensitive whole word. */
export function findGazetteerTerms(text: string, terms: readonly string[]): Candidate[] {
  const found: Candidate[] = [];
  const seen = new Set<string>();
  for (const raw of terms) {
    const term = typeof raw === 'string' ? raw.trim() : '';
    if (term === '' || seen.has(term)) continue;
    seen.add(term);
    let from = 0;
    while (from < text.length) {
      const at = text.indexOf(term, from);
      if (at < 0) break;
      const end = at + term.length;
      if (isWholeWord(text, at, end)) {
        found.push(makeCandidate(at, end, RULES.gazetteer));
        from = end;
      } else {
        from = at + 1;
      }
    }
  }
  return found;
}

/** The sample full names, each optionally after "Dr. ", "Prof. " or "RA ". */
export function findSamplePersons(text: string): Candidate[] {
  const found: Candidate[] = [];
  for (const name of SAMPLE_PERSON_NAMES) {
    const key = personKey(name.slice(name.lastIndexOf(' ') + 1));
    let from = 0;
    while (from < text.length) {
      const at = text.indexOf(name, from);
      if (at < 0) break;
      const end = at + name.length;
      if (!isWholeWord(text, at, end)) {
        from = at + 1;
        continue;
      }
      const title = TITLES.find((t) => at >= t.length && text.startsWith(t, at - t.length) && !isWordBefore(text, at - t.length));
      const start = title === undefined ? at : at - title.length;
      found.push(makeCandidate(start, end, RULES.samplePerson, null, key));
      from = end;
    }
  }
  return found;
}

/** End of a capitalised word (an upper-case letter and at least one more letter) at `at`, or -1. */
function capitalisedWordEnd(text: string, at: number): number {
  if (!isUpperAt(text, at)) return -1;
  let end = nextCodePoint(text, at);
  let letters = 1;
  while (end < text.length && isLetterAt(text, end)) {
    end = nextCodePoint(text, end);
    letters += 1;
  }
  return letters >= 2 && !isWordAt(text, end) ? end : -1;
}

/** "Frau", "Herr", "Ms." or "Mr." followed by a capitalised word, keyed by that word. */
export function findSalutations(text: string): Candidate[] {
  const found: Candidate[] = [];
  // Letters repeat far more often than they differ; one key per distinct word.
  const keys = new Map<string, string>();
  let lastWord = '';
  let lastKey = '';
  for (const salutation of SALUTATIONS) {
    let from = 0;
    while (from < text.length) {
      const at = text.indexOf(salutation, from);
      if (at < 0) break;
      from = at + 1;
      const after = at + salutation.length;
      if (isWordBefore(text, at) || !isWhitespace(text.charCodeAt(after))) continue;
      const wordStart = skipWhitespace(text, after);
      const end = capitalisedWordEnd(text, wordStart);
      if (end < 0) continue;
      let key: string;
      if (end - wordStart === lastWord.length && text.startsWith(lastWord, wordStart)) {
        key = lastKey;
      } else {
        lastWord = text.slice(wordStart, end);
        key = keys.get(lastWord) ?? personKey(lastWord);
        keys.set(lastWord, key);
        lastKey = key;
      }
      found.push(makeCandidate(at, end, RULES.salutation, null, key));
      from = end;
    }
  }
  return found;
}
