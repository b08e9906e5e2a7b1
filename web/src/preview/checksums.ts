// Checksum validators of the identifier detectors. Each takes the matched text as written
// (separators included) and answers true only for a well-formed number with a valid check digit.

import { isAsciiAlnum, isAsciiUpper, isDigit, isWhitespace } from './chars';

const IBAN_LENGTHS: Readonly<Record<string, number>> = (() => {
  const groups: ReadonlyArray<readonly [number, string]> = [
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
  const table: Record<string, number> = {};
  for (const [length, countries] of groups) {
    for (const country of countries.split(' ')) table[country] = length;
  }
  return table;
})();

/** Number of countries whose IBAN length is known. */
export const IBAN_COUNTRY_COUNT = Object.keys(IBAN_LENGTHS).length;

export function ibanLengthOf(country: string): number | undefined {
  return Object.prototype.hasOwnProperty.call(IBAN_LENGTHS, country) ? IBAN_LENGTHS[country] : undefined;
}

export function isValidIban(text: string): boolean {
  let compact = '';
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c === 45 || isWhitespace(c)) continue;
    if (!isAsciiAlnum(c)) return false;
    compact += text.charAt(i).toUpperCase();
    if (compact.length > 34) return false;
  }
  if (compact.length < 15) return false;
  if (!isAsciiUpper(compact.charCodeAt(0)) || !isAsciiUpper(compact.charCodeAt(1))) return false;
  if (!isDigit(compact.charCodeAt(2)) || !isDigit(compact.charCodeAt(3))) return false;
  if (ibanLengthOf(compact.slice(0, 2)) !== compact.length) return false;
  const checkDigits = Number(compact.slice(2, 4));
  if (checkDigits < 2 || checkDigits > 98) return false;
  const rotated = compact.slice(4) + compact.slice(0, 4);
  let remainder = 0;
  for (let i = 0; i < rotated.length; i += 1) {
    const c = rotated.charCodeAt(i);
    const value = isDigit(c) ? c - 48 : c - 55;
    remainder = value >= 10 ? (remainder * 100 + value) % 97 : (remainder * 10 + value) % 97;
  }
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
