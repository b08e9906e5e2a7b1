// Decides whether a Base64 run hides a credential: it must decode, and what it decodes to must carry
// a credential marker. Random-looking runs (hashes, ids, image data) are left alone.

import { isDigit } from './chars';

const MIN_LENGTH = 16;
const MAX_LENGTH = 8192;

const MARKERS = [
  'sk-ant-',
  'sk-proj-',
  'sk-svcacct-',
  'sk_live_',
  'sk_test_',
  'akia',
  'asia',
  'secret',
  'token',
  'password',
] as const;

function sextet(c: number): number {
  if (c >= 65 && c <= 90) return c - 65;
  if (c >= 97 && c <= 122) return c - 71;
  if (c >= 48 && c <= 57) return c + 4;
  if (c === 43 || c === 45) return 62; // "+" and its URL-safe "-"
  if (c === 47 || c === 95) return 63; // "/" and its URL-safe "_"
  return -1;
}

/** Largest number of bytes a text of the accepted length decodes to. */
export const MAX_DECODED_BYTES = (MAX_LENGTH / 4) * 3;

/**
 * Decodes text[start, end) as standard or URL-safe Base64 into `out`; returns the byte count, or -1
 * when it does not decode.
 */
function decodeInto(text: string, start: number, end: number, out: Uint8Array): number {
  let body = end;
  while (body > start && text.charCodeAt(body - 1) === 61) body -= 1;
  if (end - body > 2) return -1;
  if ((body - start) % 4 === 1) return -1; // would need three "=" to reach a multiple of four
  let count = 0;
  let buffer = 0;
  let bits = 0;
  for (let i = start; i < body; i += 1) {
    const value = sextet(text.charCodeAt(i));
    if (value < 0 || count >= out.length) return -1;
    buffer = ((buffer << 6) | value) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[count] = (buffer >> bits) & 0xff;
      count += 1;
    }
  }
  return count;
}

/** Decodes standard or URL-safe Base64 into one character per byte; null when it does not decode. */
export function decodeBase64Bytes(text: string): string | null {
  const out = new Uint8Array(Math.ceil((text.length * 3) / 4));
  const count = decodeInto(text, 0, text.length, out);
  if (count < 0) return null;
  let decoded = '';
  for (let i = 0; i < count; i += 4096) decoded += String.fromCharCode(...out.subarray(i, Math.min(count, i + 4096)));
  return decoded;
}

const MARKER_CODES: readonly (readonly number[])[] = MARKERS.map((m) => codesOf(m));

function isAsciiSpace(b: number): boolean {
  return b === 32 || (b >= 9 && b <= 13);
}

/** Whether the lower-cased bytes carry a marker, "bearer" and whitespace, a dotted AHV number or "ch" and two digits. */
function carriesMarker(bytes: Uint8Array, count: number): boolean {
  for (let i = 0; i < count; i += 1) {
    for (const marker of MARKER_CODES) if (startsWithBytes(bytes, count, i, marker)) return true;
    if (startsWithBytes(bytes, count, i, BEARER) && isAsciiSpace(byteAt(bytes, count, i + 6))) return true;
    if (startsWithBytes(bytes, count, i, CH) && isDigit(byteAt(bytes, count, i + 2)) && isDigit(byteAt(bytes, count, i + 3))) {
      return true;
    }
    if (startsWithBytes(bytes, count, i, AHV_PREFIX) && isDottedAhvTail(bytes, count, i + 3)) return true;
  }
  return false;
}

const BEARER = codesOf('bearer');
const CH = codesOf('ch');
const AHV_PREFIX = codesOf('756');

function codesOf(word: string): readonly number[] {
  return Array.from(word, (ch) => ch.charCodeAt(0));
}

function byteAt(bytes: Uint8Array, count: number, index: number): number {
  return index < count ? (bytes[index] ?? 0) : 0;
}

function startsWithBytes(bytes: Uint8Array, count: number, at: number, word: readonly number[]): boolean {
  if (at + word.length > count) return false;
  for (let k = 0; k < word.length; k += 1) if (bytes[at + k] !== word[k]) return false;
  return true;
}

/** ".dddd.dddd.dd" at `from`. */
function isDottedAhvTail(bytes: Uint8Array, count: number, from: number): boolean {
  const shape = '.dddd.dddd.dd';
  if (from + shape.length > count) return false;
  for (let k = 0; k < shape.length; k += 1) {
    const b = bytes[from + k] ?? 0;
    if (shape.charAt(k) === 'd' ? !isDigit(b) : b !== 46) return false;
  }
  return true;
}

/**
 * True when text[start, end) is 16 to 8192 characters of Base64 that decodes to a credential
 * marker (in any case). `scratch` receives the decoded bytes and must hold MAX_DECODED_BYTES.
 */
export function isBase64CredentialAt(text: string, start: number, end: number, scratch: Uint8Array): boolean {
  if (end - start < MIN_LENGTH || end - start > MAX_LENGTH) return false;
  const count = decodeInto(text, start, end, scratch);
  if (count < 0) return false;
  for (let i = 0; i < count; i += 1) {
    const b = scratch[i] ?? 0;
    if (b >= 65 && b <= 90) scratch[i] = b + 32;
  }
  return carriesMarker(scratch, count);
}

/** True when the text is 16 to 8192 characters of Base64 that decodes to a credential marker. */
export function isBase64Credential(text: string): boolean {
  return isBase64CredentialAt(text, 0, text.length, new Uint8Array(MAX_DECODED_BYTES));
}
