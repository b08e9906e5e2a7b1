// Identifier detectors: IBAN, AHV, UID, payment card, e-mail and phone. Checksummed kinds are
// only reported when their check digits hold.

import {
  isAsciiAlnum,
  isAsciiLetter,
  isDigit,
  isWhitespace,
  isWordBoundary,
  runEnd,
  startsWithIgnoreAsciiCase,
} from './chars';
import { ibanLengthOfCodes, isValidAhv, isValidCard, isValidIban, isValidUid } from './checksums';
import { makeCandidate, RULES } from './rules';
import type { Candidate } from './types';

const IBAN_WINDOW = 42;
const IBAN_MIN = 15;

function isIbanSeparator(c: number): boolean {
  return c === 32 || c === 45;
}

/**
 * The IBAN at `at` (a word start with two letters and two digits): the longest shape of at most 42
 * characters, cut back until it passes the check, to the last separator when that lies at position
 * 15 or later, else by one character. Returns its end or -1. Each cut only moves left, so the work
 * stays within the window.
 */
function ibanEnd(text: string, at: number, countryLength: number): number {
  const limit = Math.min(text.length, at + IBAN_WINDOW);
  let i = at + 4;
  let end = i;
  let alnum = 4;
  while (alnum < 34 && i < limit) {
    const c = text.charCodeAt(i);
    if (isAsciiAlnum(c)) {
      alnum += 1;
      i += 1;
      end = i;
    } else if (isIbanSeparator(c) && i + 1 < limit && isAsciiAlnum(text.charCodeAt(i + 1))) {
      i += 1;
    } else {
      break;
    }
  }
  if (alnum < 15) return -1;
  let sep = end - 1;
  while (end - at >= IBAN_MIN) {
    // The check can only pass at the country's length.
    if (alnum === countryLength && isValidIban(text.slice(at, end))) return end;
    if (sep >= end) sep = end - 1;
    while (sep >= at && !isIbanSeparator(text.charCodeAt(sep))) sep -= 1;
    const cut = sep - at >= IBAN_MIN ? sep : end - 1;
    for (let k = cut; k < end; k += 1) if (isAsciiAlnum(text.charCodeAt(k))) alnum -= 1;
    end = cut;
    while (end > at && isIbanSeparator(text.charCodeAt(end - 1))) end -= 1;
  }
  return -1;
}

export function findIbans(text: string): Candidate[] {
  const found: Candidate[] = [];
  let at = 0;
  while (at + 4 <= text.length) {
    const countryLength =
      isDigit(text.charCodeAt(at + 2)) && isDigit(text.charCodeAt(at + 3))
        ? ibanLengthOfCodes(text.charCodeAt(at), text.charCodeAt(at + 1))
        : 0;
    const end = countryLength > 0 && isWordBoundary(text, at) ? ibanEnd(text, at, countryLength) : -1;
    if (end > at) {
      found.push(makeCandidate(at, end, RULES.iban));
      at = end;
    } else {
      at += 1;
    }
  }
  return found;
}

function hasDigits(text: string, at: number, count: number): boolean {
  for (let k = 0; k < count; k += 1) if (!isDigit(text.charCodeAt(at + k))) return false;
  return true;
}

function isAhvSeparator(c: number): boolean {
  return c === 46 || c === 45 || isWhitespace(c);
}

/** "756", then 4, 4 and 2 digits, each group optionally after one separator. */
function ahvEnd(text: string, at: number): number {
  let i = at + 3;
  for (const size of [4, 4, 2]) {
    if (isAhvSeparator(text.charCodeAt(i))) i += 1;
    if (!hasDigits(text, i, size)) return -1;
    i += size;
  }
  return isDigit(text.charCodeAt(i)) ? -1 : i;
}

export function findAhvNumbers(text: string): Candidate[] {
  const found: Candidate[] = [];
  let from = 0;
  while (from < text.length) {
    const at = text.indexOf('756', from);
    if (at < 0) break;
    const end = isDigit(text.charCodeAt(at - 1)) ? -1 : ahvEnd(text, at);
    if (end > 0 && isValidAhv(text.slice(at, end))) {
      found.push(makeCandidate(at, end, RULES.ahv));
      from = end;
    } else {
      from = at + 1;
    }
  }
  return found;
}

/** "CHE", optionally "-" or " ", then three groups of three digits with optional dots. */
function uidEnd(text: string, at: number): number {
  let i = at + 3;
  const c = text.charCodeAt(i);
  if (c === 45 || c === 32) i += 1;
  for (let group = 0; group < 3; group += 1) {
    if (group > 0 && text.charCodeAt(i) === 46) i += 1;
    if (!hasDigits(text, i, 3)) return -1;
    i += 3;
  }
  return isWordBoundary(text, i) ? i : -1;
}

export function findUids(text: string): Candidate[] {
  const found: Candidate[] = [];
  let at = 0;
  while (at + 3 <= text.length) {
    const end = startsWithIgnoreAsciiCase(text, at, 'che') && isWordBoundary(text, at) ? uidEnd(text, at) : -1;
    if (end > 0 && isValidUid(text.slice(at, end))) {
      found.push(makeCandidate(at, end, RULES.uid));
      at = end;
    } else {
      at += 1;
    }
  }
  return found;
}

/** 13 to 19 digits with single spaces or dashes between them, not glued to further digits. */
function cardEnd(text: string, at: number): number {
  const digitEnds: number[] = [];
  let i = at;
  while (digitEnds.length < 19 && i < text.length) {
    const c = text.charCodeAt(i);
    if (isDigit(c)) {
      i += 1;
      digitEnds.push(i);
    } else if ((c === 32 || c === 45) && isDigit(text.charCodeAt(i + 1))) {
      i += 1;
    } else {
      break;
    }
  }
  for (let k = digitEnds.length; k >= 13; k -= 1) {
    const end = digitEnds[k - 1];
    if (end !== undefined && !isDigit(text.charCodeAt(end))) return end;
  }
  return -1;
}

export function findCards(text: string): Candidate[] {
  const found: Candidate[] = [];
  let at = 0;
  while (at < text.length) {
    const startsRun = isDigit(text.charCodeAt(at)) && !isDigit(text.charCodeAt(at - 1));
    const end = startsRun ? cardEnd(text, at) : -1;
    if (end > 0 && isValidCard(text.slice(at, end))) {
      found.push(makeCandidate(at, end, RULES.card));
      at = end;
    } else {
      at += 1;
    }
  }
  return found;
}

function isEmailLocalChar(c: number): boolean {
  return isAsciiAlnum(c) || c === 46 || c === 95 || c === 37 || c === 43 || c === 45;
}

function isEmailDomainChar(c: number): boolean {
  return isAsciiAlnum(c) || c === 46 || c === 45;
}

export function findEmails(text: string): Candidate[] {
  const found: Candidate[] = [];
  let consumed = 0;
  for (let at = text.indexOf('@'); at >= 0; at = text.indexOf('@', at + 1)) {
    let start = at;
    while (start > consumed && isEmailLocalChar(text.charCodeAt(start - 1))) start -= 1;
    if (start === at) continue;
    const domainStop = runEnd(text, at + 1, isEmailDomainChar);
    // The last dot that still leaves a domain before it and two letters after it.
    let dot = domainStop - 1;
    while (
      dot > at + 1 &&
      !(text.charCodeAt(dot) === 46 && isAsciiLetter(text.charCodeAt(dot + 1)) && isAsciiLetter(text.charCodeAt(dot + 2)))
    ) {
      dot -= 1;
    }
    if (dot <= at + 1) continue;
    const end = runEnd(text, dot + 1, isAsciiLetter);
    found.push(makeCandidate(start, end, RULES.email));
    consumed = end;
  }
  return found;
}

/** "+", two digits, then groups of 2, 3, 2 and 2 digits, each optionally after one space. */
function phoneEnd(text: string, at: number): number {
  if (!hasDigits(text, at + 1, 2)) return -1;
  let i = at + 3;
  for (const size of [2, 3, 2, 2]) {
    if (text.charCodeAt(i) === 32) i += 1;
    if (!hasDigits(text, i, size)) return -1;
    i += size;
  }
  return i;
}

export function findPhones(text: string): Candidate[] {
  const found: Candidate[] = [];
  let from = 0;
  while (from < text.length) {
    const at = text.indexOf('+', from);
    if (at < 0) break;
    const end = phoneEnd(text, at);
    if (end > 0) {
      found.push(makeCandidate(at, end, RULES.phone));
      from = end;
    } else {
      from = at + 1;
    }
  }
  return found;
}

export const IDENTIFIER_DETECTORS = [findIbans, findAhvNumbers, findUids, findCards, findEmails, findPhones] as const;
