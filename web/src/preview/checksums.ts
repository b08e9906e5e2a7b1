// Checksum validators of the identifier detectors. Each takes the matched text as written
// (separators included) and answers true only for a well-formed number with a valid check digit.

import { isAsciiAlnum, isAsciiUpper, isDigit, isWhitespace } from './chars';

const IBAN_GROUPS: ReadonlyArray<readonly [number, string]> = [
  [15, 'NO'],
  [16, 'BE'],
  [18, 'DK FI FO GL NL'],
  [19, 'MK SI'],
  [20, 'AT BA EE KZ LT LU'],
  [21, 'CH CR HR LI LV'],
  [22, 'BH BG DE GB GE IE ME RS'],
  [23, 'GI IL'],
  [24, 'AD CZ ES MD PK RO SA SE SK VG'],
  [25, 'PT'],
  [26, 'IS TR'],
  [27, 'FR GR IT MC SM'],
  [28, 'AL AZ BY CY DO GT HU LB PL'],
  [29, 'BR PS QA UA'],
  [30, 'JO KW MU'],
  [31, 'MT SC'],
  [32, 'LC'],
];

// Indexed by the two upper-case country letters; 0 for a country without a known length.
const IBAN_LENGTHS: Uint8Array = (() => {
  const table = new Uint8Array(26 * 26);
  for (const [length, countries] of IBAN_GROUPS) {
    for (const country of countries.split(' ')) {
      table[(country.charCodeAt(0) - 65) * 26 + (country.charCodeAt(1) - 65)] = length;
    }
  }
  return table;
})();

/** Number of countries whose IBAN length is known. */
export const IBAN_COUNTRY_COUNT = IBAN_LENGTHS.reduce((n, length) => (length > 0 ? n + 1 : n), 0);

/** The IBAN length of the country whose upper-case letters have these codes, or 0. */
export function ibanLengthOfCodes(first: number, second: number): number {
  if (!isAsciiUpper(first) || !isAsciiUpper(second)) return 0;
  return IBAN_LENGTHS[(first - 65) * 26 + (second - 65)] ?? 0;
}

function upperCode(c: number): number {
  return c >= 97 && c <= 122 ? c - 32 : c;
}

function mod97Step(remainder: number, c: number): number {
  const value = isDigit(c) ? c - 48 : c - 55;
  return value >= 10 ? (remainder * 100 + value) % 97 : (remainder * 10 + value) % 97;
}

export function isValidIban(text: string): boolean {
  // Compact form: the text without whitespace and dashes, upper-cased; read in place.
  const codes: number[] = [];
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c === 45 || isWhitespace(c)) continue;
    if (!isAsciiAlnum(c) || codes.length === 34) return false;
    codes.push(upperCode(c));
  }
  const [c0 = 0, c1 = 0, c2 = 0, c3 = 0] = codes;
  if (codes.length < 15 || !isDigit(c2) || !isDigit(c3)) return false;
  if (ibanLengthOfCodes(c0, c1) !== codes.length) return false;
  const checkDigits = (c2 - 48) * 10 + (c3 - 48);
  if (checkDigits < 2 || checkDigits > 98) return false;
  let remainder = 0;
  for (let k = 4; k < codes.length + 4; k += 1) remainder = mod97Step(remainder, codes[k % codes.length] ?? 0);
  return remainder === 1;
}

function digitsOf(text: string): string {
  let digits = '';
  for (let i = 0; i < text.length; i += 1) {
    if (isDigit(text.charCodeAt(i))) digits += text.charAt(i);
  }
  return digits;
}

export function isValidAhv(text: string): boolean {
  const digits = digitsOf(text);
  if (digits.length !== 13 || !digits.startsWith('756')) return false;
  let sum = 0;
  for (let i = 0; i < 12; i += 1) sum += (digits.charCodeAt(i) - 48) * (i % 2 === 0 ? 1 : 3);
  return (10 - (sum % 10)) % 10 === digits.charCodeAt(12) - 48;
}

const UID_WEIGHTS = [5, 4, 3, 2, 7, 6, 5, 4] as const;

export function isValidUid(text: string): boolean {
  const upper = text.toUpperCase();
  if (!upper.startsWith('CHE')) return false;
  const digits = digitsOf(upper.slice(3));
  if (digits.length !== 9 || /^0+$/.test(digits)) return false;
  let sum = 0;
  UID_WEIGHTS.forEach((weight, i) => {
    sum += (digits.charCodeAt(i) - 48) * weight;
  });
  const p = sum % 11;
  if (p === 1) return false;
  return (11 - p) % 11 === digits.charCodeAt(8) - 48;
}

export function isValidCard(text: string): boolean {
  const digits = digitsOf(text);
  if (digits.length < 13 || digits.length > 19) return false;
  if (digits.split('').every((d) => d === digits.charAt(0))) return false;
  let sum = 0;
  for (let i = 0; i < digits.length; i += 1) {
    let value = digits.charCodeAt(digits.length - 1 - i) - 48;
    if (i % 2 === 1) {
      value *= 2;
      if (value > 9) value -= 9;
    }
    sum += value;
  }
  return sum % 10 === 0;
}
