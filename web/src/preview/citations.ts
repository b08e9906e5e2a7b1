// Public legal citations (court decisions, statute articles) are not personal data: they stay in
// the text verbatim and no detector may redact any part of them.

import { isAsciiLower, isDigit, isWordBoundary, runEnd, skipWhitespace } from './chars';
import type { KeptCitation } from './types';

const CITATION_VALIDATOR = 'VESKA Protected Citation Guard';
const LAWS = ['StGB', 'DSG', 'BankG', 'OR', 'ZGB'] as const;

function isRomanVolumeLetter(c: number): boolean {
  return c === 73 || c === 86 || c === 88; // I, V, X
}

function digitsAt(text: string, at: number): number {
  const end = runEnd(text, at, isDigit);
  return end > at ? end : -1;
}

function wordEnd(text: string, end: number): number {
  return isWordBoundary(text, end) ? end : -1;
}

/** "BGE 145 III 22": end of the citation starting at `at`, or -1. */
function matchDecision(text: string, at: number): number {
  if (!text.startsWith('BGE', at)) return -1;
  const number = digitsAt(text, skipWhitespace(text, at + 3));
  if (number < 0) return -1;
  const volumeStart = skipWhitespace(text, number);
  const volume = runEnd(text, volumeStart, isRomanVolumeLetter);
  if (volume === volumeStart) return -1;
  const page = digitsAt(text, skipWhitespace(text, volume));
  return page < 0 ? -1 : wordEnd(text, page);
}

function lawEnd(text: string, at: number): number {
  for (const law of LAWS) {
    if (text.startsWith(law, at) && isWordBoundary(text, at + law.length)) return at + law.length;
  }
  return -1;
}

/** "Art. 321 StGB", "Art. 6 Abs. 2 lit. a DSG", "Art. 398 OR". */
function matchArticle(text: string, at: number): number {
  if (!text.startsWith('Art.', at)) return -1;
  let end = digitsAt(text, skipWhitespace(text, at + 4));
  if (end < 0) return -1;
  let next = skipWhitespace(text, end);
  if (text.startsWith('Abs.', next)) {
    const paragraph = digitsAt(text, skipWhitespace(text, next + 4));
    if (paragraph < 0) return -1;
    end = paragraph;
    next = skipWhitespace(text, end);
  }
  if (text.startsWith('lit.', next)) {
    const letter = skipWhitespace(text, next + 4);
    if (!isAsciiLower(text.charCodeAt(letter))) return -1;
    end = letter + 1;
    next = skipWhitespace(text, end);
  }
  if (text.startsWith('OR', next)) {
    const prefixed = lawEnd(text, skipWhitespace(text, next + 2));
    if (prefixed >= 0) return prefixed;
  }
  return lawEnd(text, next);
}

/** "OR Art. 398". */
function matchCodeFirst(text: string, at: number): number {
  if (!text.startsWith('OR', at)) return -1;
  const article = skipWhitespace(text, at + 2);
  if (!text.startsWith('Art.', article)) return -1;
  const number = digitsAt(text, skipWhitespace(text, article + 4));
  return number < 0 ? -1 : wordEnd(text, number);
}

/** Every kept citation of the text, in order, never overlapping each other. */
export function findKeptCitations(text: string): KeptCitation[] {
  const found: KeptCitation[] = [];
  let at = 0;
  while (at < text.length) {
    const c = text.charCodeAt(at);
    let end = -1;
    // "B", "A" or "O" at the start of a word
    if ((c === 66 || c === 65 || c === 79) && isWordBoundary(text, at)) {
      end = matchDecision(text, at);
      if (end < 0) end = matchArticle(text, at);
      if (end < 0) end = matchCodeFirst(text, at);
    }
    if (end > at) {
      const citation = text.slice(at, end);
      found.push({
        id: `statute-${String(at)}`,
        start: at,
        end,
        text: citation,
        placeholder: citation,
        kind: 'STATUTE_KEPT',
        layer: 'L2',
        validator: CITATION_VALIDATOR,
      });
      at = end;
    } else {
      at += 1;
    }
  }
  return found;
}
