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

function decodeToBytes(text: string): Uint8Array | null {
  let body = text.length;
  while (body > 0 && text.charCodeAt(body - 1) === 61) body -= 1;
  if (text.length - body > 2) return null;
  if (body % 4 === 1) return null; // would need three "=" to reach a multiple of four
  const bytes = new Uint8Array(Math.floor((body * 6) / 8));
  let count = 0;
  let buffer = 0;
  let bits = 0;
  for (let i = 0; i < body; i += 1) {
    const value = sextet(text.charCodeAt(i));
    if (value < 0) return null;
    buffer = ((buffer << 6) | value) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes[count] = (buffer >> bits) & 0xff;
      count += 1;
    }
  }
  return bytes;
}

function bytesToText(bytes: Uint8Array): string {
  let decoded = '';
  for (let i = 0; i < bytes.length; i += 4096) {
    decoded += String.fromCharCode(...bytes.subarray(i, i + 4096));
  }
  return decoded;
}

/** Decodes standard or URL-safe Base64 into one character per byte; null when it does not decode. */
export function decodeBase64Bytes(text: string): string | null {
  const bytes = decodeToBytes(text);
  return bytes === null ? null : bytesToText(bytes);
}

function hasDottedAhv(lower: string): boolean {
  for (let at = lower.indexOf('756.'); at >= 0; at = lower.indexOf('756.', at + 1)) {
    const shape = 'ddd.dddd.dddd.dd';
    let ok = at + shape.length <= lower.length;
    for (let k = 4; ok && k < shape.length; k += 1) {
      const c = lower.charCodeAt(at + k);
      ok = shape.charAt(k) === 'd' ? isDigit(c) : c === 46;
    }
    if (ok) return true;
  }
  return false;
}

function hasBearer(lower: string): boolean {
  for (let at = lower.indexOf('bearer'); at >= 0; at = lower.indexOf('bearer', at + 1)) {
    const next = lower.charCodeAt(at + 6);
    if (next === 32 || (next >= 9 && next <= 13)) return true;
  }
  return false;
}

function hasSwissPrefix(lower: string): boolean {
  for (let at = lower.indexOf('ch'); at >= 0; at = lower.indexOf('ch', at + 1)) {
    if (isDigit(lower.charCodeAt(at + 2)) && isDigit(lower.charCodeAt(at + 3))) return true;
  }
  return false;
}

/** True when the text is 16 to 8192 characters of Base64 that decodes to a credential marker. */
export function isBase64Credential(text: string): boolean {
  if (text.length < MIN_LENGTH || text.length > MAX_LENGTH) return false;
  const bytes = decodeToBytes(text);
  if (bytes === null) return false;
  // Markers match in any case: fold ASCII upper case before reading the bytes as text.
  for (let i = 0; i < bytes.length; i += 1) {
    const b = bytes[i] ?? 0;
    if (b >= 65 && b <= 90) bytes[i] = b + 32;
  }
  const lower = bytesToText(bytes);
  return (
    MARKERS.some((marker) => lower.includes(marker)) ||
    hasBearer(lower) ||
    hasDottedAhv(lower) ||
    hasSwissPrefix(lower)
  );
}
