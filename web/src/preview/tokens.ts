// Placeholder tokens as they appear in scrubbed text: "[IBAN_1]", "[CASE_ID_12]".

import { isAsciiUpper, isDigit, runEnd } from './chars';

function isTokenNameChar(c: number): boolean {
  return isAsciiUpper(c) || c === 95;
}

/** End of a placeholder token starting with "[" at `at`, or -1. */
export function placeholderTokenEnd(text: string, at: number): number {
  if (text.charCodeAt(at) !== 91) return -1;
  const nameStop = runEnd(text, at + 1, isTokenNameChar);
  // The name run must end in "_" with at least one character before it.
  if (nameStop - (at + 1) < 2 || text.charCodeAt(nameStop - 1) !== 95) return -1;
  const digitStop = runEnd(text, nameStop, isDigit);
  if (digitStop === nameStop || text.charCodeAt(digitStop) !== 93) return -1;
  return digitStop + 1;
}

/** Every placeholder token that already occurs in the text. */
export function placeholdersIn(text: string): Set<string> {
  const found = new Set<string>();
  for (let at = text.indexOf('['); at >= 0; at = text.indexOf('[', at + 1)) {
    const end = placeholderTokenEnd(text, at);
    if (end > 0) found.add(text.slice(at, end));
  }
  return found;
}
