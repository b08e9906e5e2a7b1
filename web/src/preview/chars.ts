// Character classes for the procedural scanners. Every scanner walks the text by UTF-16 index, so
// these take a code unit (or a position) and never look further than one code point.

const LETTER = /\p{L}/u;
const UPPER = /\p{Lu}/u;
const WORD = /[\p{L}\p{N}\p{M}_]/u;
const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

export function isDigit(c: number): boolean {
  return c >= 48 && c <= 57;
}

export function isAsciiUpper(c: number): boolean {
  return c >= 65 && c <= 90;
}

export function isAsciiLower(c: number): boolean {
  return c >= 97 && c <= 122;
}

export function isAsciiLetter(c: number): boolean {
  return isAsciiUpper(c) || isAsciiLower(c);
}

export function isAsciiAlnum(c: number): boolean {
  return isAsciiLetter(c) || isDigit(c);
}

/** The same set as `\s` in JavaScript regular expressions. */
export function isWhitespace(c: number): boolean {
  if (c === 32 || (c >= 9 && c <= 13)) return true;
  if (c < 128) return false;
  return (
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

function codePointEndingAt(text: string, end: number): string {
  const low = text.charCodeAt(end - 1);
  if (low >= 0xdc00 && low <= 0xdfff && end >= 2) {
    const high = text.charCodeAt(end - 2);
    if (high >= 0xd800 && high <= 0xdbff) return text.slice(end - 2, end);
  }
  return text.charAt(end - 1);
}

function codePointAt(text: string, at: number): string {
  const cp = text.codePointAt(at);
  return cp === undefined ? '' : String.fromCodePoint(cp);
}

function testUnicode(pattern: RegExp, ch: string): boolean {
  return ch !== '' && pattern.test(ch);
}

/** Letters, digits, combining marks and "_" (a Unicode-aware `\w`). */
export function isWordAt(text: string, at: number): boolean {
  if (at < 0 || at >= text.length) return false;
  const c = text.charCodeAt(at);
  if (c < 128) return isAsciiAlnum(c) || c === 95;
  return testUnicode(WORD, codePointAt(text, at));
}

export function isWordBefore(text: string, at: number): boolean {
  if (at <= 0 || at > text.length) return false;
  const c = text.charCodeAt(at - 1);
  if (c < 128) return isAsciiAlnum(c) || c === 95;
  return testUnicode(WORD, codePointEndingAt(text, at));
}

/** True where `\b` would hold with the Unicode-aware word set. */
export function isWordBoundary(text: string, at: number): boolean {
  return isWordBefore(text, at) !== isWordAt(text, at);
}

export function isLetterAt(text: string, at: number): boolean {
  if (at < 0 || at >= text.length) return false;
  const c = text.charCodeAt(at);
  if (c < 128) return isAsciiLetter(c);
  return testUnicode(LETTER, codePointAt(text, at));
}

export function isUpperAt(text: string, at: number): boolean {
  if (at < 0 || at >= text.length) return false;
  const c = text.charCodeAt(at);
  if (c < 128) return isAsciiUpper(c);
  return testUnicode(UPPER, codePointAt(text, at));
}

export function isLetterOrDigitBefore(text: string, at: number): boolean {
  if (at <= 0 || at > text.length) return false;
  const c = text.charCodeAt(at - 1);
  if (c < 128) return isAsciiAlnum(c);
  return testUnicode(LETTER_OR_DIGIT, codePointEndingAt(text, at));
}

export function isLetterOrDigitAt(text: string, at: number): boolean {
  if (at < 0 || at >= text.length) return false;
  const c = text.charCodeAt(at);
  if (c < 128) return isAsciiAlnum(c);
  return testUnicode(LETTER_OR_DIGIT, codePointAt(text, at));
}

/** Index just past a run of code units accepted by `accept`, starting at `from`. */
export function runEnd(text: string, from: number, accept: (c: number) => boolean): number {
  let i = from;
  while (i < text.length && accept(text.charCodeAt(i))) i += 1;
  return i;
}

/** Index just past a run of whitespace starting at `from`. */
export function skipWhitespace(text: string, from: number): number {
  return runEnd(text, from, isWhitespace);
}

/** Index of the code point after the one at `at` (two units for a surrogate pair). */
export function nextCodePoint(text: string, at: number): number {
  const c = text.charCodeAt(at);
  if (c >= 0xd800 && c <= 0xdbff && at + 1 < text.length) {
    const low = text.charCodeAt(at + 1);
    if (low >= 0xdc00 && low <= 0xdfff) return at + 2;
  }
  return at + 1;
}

/** Case-insensitive ASCII comparison of `word` against the text at `at`. */
export function startsWithIgnoreAsciiCase(text: string, at: number, word: string): boolean {
  if (at + word.length > text.length) return false;
  for (let k = 0; k < word.length; k += 1) {
    let a = text.charCodeAt(at + k);
    let b = word.charCodeAt(k);
    if (isAsciiUpper(a)) a += 32;
    if (isAsciiUpper(b)) b += 32;
    if (a !== b) return false;
  }
  return true;
}
