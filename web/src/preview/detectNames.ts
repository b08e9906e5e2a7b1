// Name detectors: gazetteer organisations, the fixed sample persons and salutations. Persons carry
// a coreference key so that "Herr Vogelsang" and "Corin Vogelsang" share one placeholder.

import {
  isLetterAt,
  isUpperAt,
  isWhitespace,
  isWordAt,
  isWordBefore,
  nextCodePoint,
  runEnd,
  skipWhitespace,
} from './chars';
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

/** Name particles, skipped among the names after a salutation. */
const PARTICLES: ReadonlySet<string> = new Set(['hc', 'de', 'phil', 'med', 'iur', 'von', 'van']);
const NAMES_AFTER_SALUTATION = 4;

// Amounts begin with these; "Frau Keller CHF 5’000" names Frau Keller, and the amount keeps its band.
const CURRENCY_MARKERS: ReadonlySet<string> = new Set(['CHF', 'EUR', 'USD', 'SFr', 'Fr']);

function opensQuoteOrBracket(c: number): boolean {
  return c === 34 || c === 39 || c === 40 || c === 91 || c === 123; // " ' ( [ {
}

function endsNameList(c: number): boolean {
  return c === 44 || c === 46 || c === 41 || c === 58 || c === 59; // , . ) : ;
}

function isNameEdge(text: string, at: number): boolean {
  return isLetterAt(text, at) || text.charCodeAt(at) === 45; // letters and "-"
}

/** The token [start, end) without its leading and trailing punctuation. */
function trimmedToken(text: string, start: number, end: number): string {
  let s = start;
  let e = end;
  while (s < e && !isNameEdge(text, s)) s += 1;
  while (e > s && !isNameEdge(text, e - 1)) e -= 1;
  return text.slice(s, e);
}

/** Range of the last name after a salutation whose first token starts at `wordStart`, or null. */
function lastSalutedName(text: string, wordStart: number): { start: number; end: number } | null {
  let last: { start: number; end: number } | null = null;
  let at = wordStart;
  for (let examined = 0; examined < NAMES_AFTER_SALUTATION && at < text.length; examined += 1) {
    if (last !== null && opensQuoteOrBracket(text.charCodeAt(at))) break;
    const tokenEnd = runEnd(text, at, (c) => !isWhitespace(c));
    // A particle first ("Herr von Arx") names no one: the first word must be capitalised.
    if (last !== null) {
      const word = trimmedToken(text, at, tokenEnd);
      if (PARTICLES.has(word)) {
        at = skipWhitespace(text, tokenEnd);
        continue;
      }
      if (CURRENCY_MARKERS.has(word)) break;
    }
    const end = capitalisedWordEnd(text, at);
    if (end < 0) break;
    last = { start: at, end };
    if (endsNameList(text.charCodeAt(tokenEnd - 1))) break;
    at = skipWhitespace(text, tokenEnd);
  }
  return last;
}

/**
 * "Frau", "Herr", "Ms." or "Mr." followed by up to four capitalised words (particles skipped),
 * spanning to the last of them and keyed by it, so that "Herr Marco Keller" hides the surname too.
 */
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
      const name = lastSalutedName(text, skipWhitespace(text, after));
      if (name === null) continue;
      let key: string;
      if (name.end - name.start === lastWord.length && text.startsWith(lastWord, name.start)) {
        key = lastKey;
      } else {
        lastWord = text.slice(name.start, name.end);
        key = keys.get(lastWord) ?? personKey(lastWord);
        keys.set(lastWord, key);
        lastKey = key;
      }
      found.push(makeCandidate(at, name.end, RULES.salutation, null, key));
      from = name.end;
    }
  }
  return found;
}
