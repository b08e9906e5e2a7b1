// Generalisation bands: amounts and dates are replaced by a coarse range instead of a placeholder,
// so the reply keeps its meaning while the exact figure never leaves the page.

import { isDigit } from './chars';

function daysInMonth(month: number, year: number): number {
  if (month === 2) {
    const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
    return leap ? 29 : 28;
  }
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/** A real calendar date in the years 1900 to 2099. */
export function isRealDate(day: number, month: number, year: number): boolean {
  if (!Number.isInteger(day) || !Number.isInteger(month) || !Number.isInteger(year)) return false;
  if (year < 1900 || year > 2099 || month < 1 || month > 12) return false;
  return day >= 1 && day <= daysInMonth(month, year);
}

export function quarterBand(month: number, year: number): string {
  const quarter = Math.min(4, Math.max(1, Math.ceil(month / 3)));
  return `[DATUM: Q${String(quarter)} ${String(year)}]`;
}

/** Drops a trailing decimal part (".50", ",50", ".–", ".-") of an amount's figure. */
function withoutDecimals(figure: string): string {
  const n = figure.length;
  const last = figure.charAt(n - 1);
  if ((last === '–' || last === '-') && n >= 2 && (figure.charAt(n - 2) === '.' || figure.charAt(n - 2) === ',')) {
    return figure.slice(0, n - 2);
  }
  if (
    n >= 3 &&
    (figure.charAt(n - 3) === '.' || figure.charAt(n - 3) === ',') &&
    isDigit(figure.charCodeAt(n - 2)) &&
    isDigit(figure.charCodeAt(n - 1))
  ) {
    return figure.slice(0, n - 3);
  }
  if (last === '–' || last === '-') return figure.slice(0, n - 1);
  return figure;
}

/** The band of an amount's figure (currency already removed, e.g. "4’250’000.–"). */
export function amountBand(figure: string): string {
  const digits = withoutDecimals(figure.trim()).replace(/\D+/g, '');
  const value = digits === '' ? 0 : Number(digits);
  if (!(value > 0)) return '[BETRAG: BAND]';
  if (value > 10_000_000) return '[BETRAG: >10 Mio.]';
  if (value >= 1_000_000) return '[BETRAG: 1–10 Mio.]';
  if (value >= 500_000) return '[BETRAG: 500k–1 Mio.]';
  if (value >= 100_000) return '[BETRAG: 100k–500k]';
  return '[BETRAG: <100k]';
}
