import { describe, expect, it } from 'vitest';
import { amountBand, isRealDate, quarterBand } from './bands';
import { decodeBase64Bytes, isBase64Credential } from './base64Check';
import { IBAN_COUNTRY_COUNT, isValidAhv, isValidCard, isValidIban, isValidUid } from './checksums';

interface CheckRow {
  readonly name: string;
  readonly text: string;
  readonly valid: boolean;
}

function runRows(check: (text: string) => boolean, rows: readonly CheckRow[]): void {
  it.each(rows.map((row) => [row.name, row] as const))('%s', (_name, row) => {
    expect(check(row.text)).toBe(row.valid);
  });
}

const b64 = (latin1: string): string => btoa(latin1);
const unpadded = (latin1: string): string => btoa(latin1).replace(/=+$/, '');

describe('Base64 credential check', () => {
  runRows(isBase64Credential, [
    { name: '16 characters (one "=" included)', text: b64('token:EXAMP'), valid: true },
    { name: '15 characters', text: unpadded('token:EXAMP'), valid: false },
    { name: '8192 characters', text: b64(`token ${'E'.repeat(6138)}`), valid: true },
    { name: '8194 characters', text: unpadded(`token ${'E'.repeat(6139)}`), valid: false },
    { name: 'missing padding is added', text: unpadded('password=EXAMPLE'), valid: true },
    { name: 'length needing three "=" signs', text: `${unpadded('token:EXAMPLEEX')}A`, valid: false },
    { name: 'three "=" signs given', text: `${unpadded('token:EXAMP')}===`, valid: false },
    { name: 'standard alphabet with "+" and "/"', text: b64('token \xfb\xef\xbe\xfb\xef\xbeEXAMPLE'), valid: true },
    { name: 'URL-safe "-" and "_"', text: 'dG9rZW4g--------RVhBTVBMRQ==', valid: true },
    { name: 'character outside both alphabets', text: 'dG9rZW4g********RVhBTVBMRQ==', valid: false },
    { name: '"=" inside the text', text: 'dG9rZW4g=G9rZW4gRVhBTVBMRQ', valid: false },
    { name: 'no credential marker', text: b64('just some harmless text here'), valid: false },
    { name: 'marker sk-ant-', text: b64('key sk-ant-EXAMPLE'), valid: true },
    { name: 'marker sk-proj-', text: b64('key SK-PROJ-EXAMPLE'), valid: true },
    { name: 'marker sk-svcacct-', text: b64('key sk-svcacct-EXAMPLE'), valid: true },
    { name: 'marker sk_live_', text: b64('key sk_live_EXAMPLE'), valid: true },
    { name: 'marker sk_test_', text: b64('key sk_test_EXAMPLE'), valid: true },
    { name: 'marker AKIA', text: b64('id AKIAEXAMPLE'), valid: true },
    { name: 'marker ASIA', text: b64('id asiaEXAMPLE'), valid: true },
    { name: 'marker Bearer and a space', text: b64('Authorization: Bearer EXAMPLE'), valid: true },
    { name: 'marker Bearer and a tab', text: b64('Authorization: BEARER\tEXAMPLE'), valid: true },
    { name: 'Bearer glued to the value', text: b64('Authorization: BearerEXAMPLE'), valid: false },
    { name: 'marker secret in any case', text: b64('client SeCrEt EXAMPLE'), valid: true },
    { name: 'marker token', text: b64('the TOKEN is EXAMPLE'), valid: true },
    { name: 'marker password', text: b64('Password: EXAMPLE'), valid: true },
    { name: 'dotted AHV number', text: b64('insured 756.1234.5678.97'), valid: true },
    { name: 'AHV number without dots', text: b64('insured 7561234567897 x'), valid: false },
    { name: 'CH and two digits', text: b64('account ch93 EXAMPLE'), valid: true },
    { name: 'CH and one digit', text: b64('account CH9x EXAMPLE'), valid: false },
  ]);

  it('reads "-" as "+" and "_" as "/"', () => {
    expect(decodeBase64Bytes('-_-_ab')).toBe(decodeBase64Bytes('+/+/ab'));
    expect(decodeBase64Bytes('+/+/ab')).toBe(atob('+/+/ab=='));
  });
});

describe('IBAN check', () => {
  it('knows 67 countries', () => {
    expect(IBAN_COUNTRY_COUNT).toBe(67);
  });

  runRows(isValidIban, [
    { name: 'length 15 (NO)', text: 'NO2812345678901', valid: true },
    { name: 'length 16 (BE)', text: 'BE53123456789012', valid: true },
    { name: 'length 18 (NL)', text: 'NL7112345678901234', valid: true },
    { name: 'length 19 (SI)', text: 'SI50123456789012345', valid: true },
    { name: 'length 20 (AT)', text: 'AT111234567890123456', valid: true },
    { name: 'length 21 (CH), grouped', text: 'CH93 0076 2011 6238 5295 7', valid: true },
    { name: 'length 22 (DE), dashes', text: 'DE43-1234-5678-9012-3456-78', valid: true },
    { name: 'length 23 (IL)', text: 'IL881234567890123456789', valid: true },
    { name: 'length 24 (ES)', text: 'ES9812345678901234567890', valid: true },
    { name: 'length 25 (PT)', text: 'PT16123456789012345678901', valid: true },
    { name: 'length 26 (TR)', text: 'TR621234567890123456789012', valid: true },
    { name: 'length 27 (FR)', text: 'FR4812345678901234567890123', valid: true },
    { name: 'length 28 (PL)', text: 'PL04123456789012345678901234', valid: true },
    { name: 'length 29 (BR)', text: 'BR741234567890123456789012345', valid: true },
    { name: 'length 30 (KW)', text: 'KW5612345678901234567890123456', valid: true },
    { name: 'length 31 (MT)', text: 'MT24123456789012345678901234567', valid: true },
    { name: 'length 32 (LC)', text: 'LC211234567890123456789012345678', valid: true },
    { name: 'lower case', text: 'ch9300762011623852957', valid: true },
    { name: 'check digits 02', text: 'CH0200000000000000030', valid: true },
    { name: 'check digits 98', text: 'CH9800000000000000048', valid: true },
    { name: 'check digits 00 passing MOD-97', text: 'CH0000000000000000066', valid: false },
    { name: 'check digits 01 passing MOD-97', text: 'CH0100000000000000048', valid: false },
    { name: 'check digits 99 passing MOD-97', text: 'CH9900000000000000030', valid: false },
    { name: 'MOD-97 fails', text: 'CH9300762011623852958', valid: false },
    { name: 'country outside the list', text: 'XK051212012345678906', valid: false },
    { name: 'length not the country length', text: 'CH43123456789012345678', valid: false },
    { name: 'letters where check digits belong', text: 'CHAB00762011623852957', valid: false },
    { name: 'other punctuation inside', text: 'CH93.0076.2011.6238.5295.7', valid: false },
  ]);
});

describe('AHV check', () => {
  runRows(isValidAhv, [
    { name: 'dotted', text: '756.1234.5678.97', valid: true },
    { name: 'plain digits', text: '7561234567897', valid: true },
    { name: 'spaced', text: '756 9876 5432 17', valid: true },
    { name: 'check digit off by one', text: '756.1234.5678.98', valid: false },
    { name: 'not starting 756', text: '757.1234.5678.97', valid: false },
    { name: '12 digits', text: '756.1234.5678.9', valid: false },
    { name: '14 digits', text: '756.1234.5678.977', valid: false },
  ]);
});

describe('UID check', () => {
  runRows(isValidUid, [
    { name: 'dashed and dotted', text: 'CHE-123.456.788', valid: true },
    { name: 'lower case, no separators', text: 'che123456788', valid: true },
    { name: 'sum divisible by 11 gives check digit 0', text: 'CHE-000.000.170', valid: true },
    { name: 'wrong check digit', text: 'CHE-123.456.789', valid: false },
    { name: 'p = 1 has no valid check digit', text: 'CHE-000.000.030', valid: false },
    { name: 'all zeros', text: 'CHE-000.000.000', valid: false },
    { name: 'eight digits', text: 'CHE-123.456.78', valid: false },
    { name: 'other prefix', text: 'CHF-123.456.788', valid: false },
  ]);
});

describe('card check', () => {
  runRows(isValidCard, [
    { name: '13 digits', text: '4222222222222', valid: true },
    { name: '16 digits grouped', text: '4111 1111 1111 1111', valid: true },
    { name: '19 digits', text: '4012888888881881110', valid: true },
    { name: '12 digits passing Luhn', text: '422222222222', valid: false },
    { name: '20 digits passing Luhn', text: '40128888888818811107', valid: false },
    { name: 'Luhn fails', text: '4111 1111 1111 1112', valid: false },
    { name: 'one repeated digit passing Luhn', text: '0000 0000 0000 0000', valid: false },
  ]);
});

describe('date check', () => {
  const rows: ReadonlyArray<readonly [string, number, number, number, boolean]> = [
    ['29 February 2000 (divisible by 400)', 29, 2, 2000, true],
    ['29 February 2024', 29, 2, 2024, true],
    ['29 February 1900 (divisible by 100)', 29, 2, 1900, false],
    ['29 February 2023', 29, 2, 2023, false],
    ['31 February 2026', 31, 2, 2026, false],
    ['30 April', 30, 4, 2026, true],
    ['31 April', 31, 4, 2026, false],
    ['first day of 1900', 1, 1, 1900, true],
    ['last day of 2099', 31, 12, 2099, true],
    ['1899', 31, 12, 1899, false],
    ['2100', 1, 1, 2100, false],
    ['day 0', 0, 1, 2026, false],
    ['month 13', 1, 13, 2026, false],
  ];
  it.each(rows)('%s', (_name, day, month, year, valid) => {
    expect(isRealDate(day, month, year)).toBe(valid);
  });
});

describe('amount band', () => {
  const rows: ReadonlyArray<readonly [string, string]> = [
    ['0’000', '[BETRAG: BAND]'],
    ['99’999', '[BETRAG: <100k]'],
    ['100’000', '[BETRAG: 100k–500k]'],
    ['499’999.95', '[BETRAG: 100k–500k]'],
    ['500’000', '[BETRAG: 500k–1 Mio.]'],
    ['850’000.–', '[BETRAG: 500k–1 Mio.]'],
    ['999,999.-', '[BETRAG: 500k–1 Mio.]'],
    ['1’000’000', '[BETRAG: 1–10 Mio.]'],
    ['4’250’000.–', '[BETRAG: 1–10 Mio.]'],
    ['10’000’000', '[BETRAG: 1–10 Mio.]'],
    ['10’000’001', '[BETRAG: >10 Mio.]'],
    ['1.000.000,00', '[BETRAG: 1–10 Mio.]'],
  ];
  it.each(rows)('%s', (figure, band) => {
    expect(amountBand(figure)).toBe(band);
  });
});

describe('quarter band', () => {
  const rows: ReadonlyArray<readonly [number, string]> = [
    [1, '[DATUM: Q1 2026]'],
    [3, '[DATUM: Q1 2026]'],
    [4, '[DATUM: Q2 2026]'],
    [6, '[DATUM: Q2 2026]'],
    [7, '[DATUM: Q3 2026]'],
    [9, '[DATUM: Q3 2026]'],
    [10, '[DATUM: Q4 2026]'],
    [12, '[DATUM: Q4 2026]'],
  ];
  it.each(rows)('month %i', (month, band) => {
    expect(quarterBand(month, 2026)).toBe(band);
  });
});
