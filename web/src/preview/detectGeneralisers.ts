// Quasi-identifiers that are generalised rather than pseudonymised: amounts become an amount band,
// dates become their quarter.

import { amountBand, isRealDate, quarterBand } from './bands';
import { isDigit, isWordAt, isWordBefore, runEnd, skipWhitespace } from './chars';
import { makeCandidate, RULES } from './rules';
import type { Candidate } from './types';

const CURRENCIES = ['CHF', 'EUR', 'USD'] as const;

function isGroupSeparator(c: number): boolean {
  return c === 39 || c === 0x2019 || c === 46 || c === 44; // ' ’ . ,
}

function hasDigits(text: string, at: number, count: number): boolean {
  for (let k = 0; k < count; k += 1) if (!isDigit(text.charCodeAt(at + k))) return false;
  return true;
}

/** End of "1’234’567.–" style figures at `at`: 1-3 digits, 1+ groups of three, optional decimals. */
function figureEnd(text: string, at: number): number {
  const lead = runEnd(text, at, isDigit) - at;
  if (lead < 1 || lead > 3) return -1;
  let i = at + lead;
  let groups = 0;
  while (isGroupSeparator(text.charCodeAt(i)) && hasDigits(text, i + 1, 3)) {
    i += 4;
    groups += 1;
  }
  if (groups === 0) return -1;
  if (text.charCodeAt(i) === 46) {
    const next = text.charCodeAt(i + 1);
    if (next === 0x2013 || next === 45) return i + 2;
    if (hasDigits(text, i + 1, 2)) return i + 3;
  }
  return i;
}

export function findAmounts(text: string): Candidate[] {
  const found: Candidate[] = [];
  for (const currency of CURRENCIES) {
    let from = 0;
    while (from < text.length) {
      const at = text.indexOf(currency, from);
      if (at < 0) break;
      const figureStart = skipWhitespace(text, at + currency.length);
      const end = figureStart > at + currency.length ? figureEnd(text, figureStart) : -1;
      if (end > 0) {
        const band = amountBand(text.slice(figureStart, end));
        found.push(makeCandidate(at, end, RULES.amount, band));
        from = end;
      } else {
        from = at + 1;
      }
    }
  }
  return found;
}

/** "dd.mm.yyyy" on word boundaries that names a real day. */
export function findDates(text: string): Candidate[] {
  const found: Candidate[] = [];
  let at = 0;
  while (at + 10 <= text.length) {
    const shaped =
      isDigit(text.charCodeAt(at)) &&
      !isWordBefore(text, at) &&
      hasDigits(text, at, 2) &&
      text.charCodeAt(at + 2) === 46 &&
      hasDigits(text, at + 3, 2) &&
      text.charCodeAt(at + 5) === 46 &&
      hasDigits(text, at + 6, 4) &&
      !isWordAt(text, at + 10);
    const day = shaped ? Number(text.slice(at, at + 2)) : 0;
    const month = shaped ? Number(text.slice(at + 3, at + 5)) : 0;
    const year = shaped ? Number(text.slice(at + 6, at + 10)) : 0;
    if (shaped && isRealDate(day, month, year)) {
      found.push(makeCandidate(at, at + 10, RULES.date, quarterBand(month, year)));
      at += 10;
    } else {
      at += 1;
    }
  }
  return found;
}
