// Credential detectors: encoded secrets, private keys, database addresses, vendor API keys, cloud
// tokens and JWTs. Each is a forward scan that never revisits text it has consumed.

import { isBase64CredentialAt, MAX_DECODED_BYTES } from './base64Check';
import {
  isAsciiAlnum,
  isAsciiUpper,
  isDigit,
  isWhitespace,
  isWordBoundary,
  runEnd,
} from './chars';
import { makeCandidate, RULES, type DetectorRule } from './rules';
import type { Candidate } from './types';

function isBase64Char(c: number): boolean {
  return isAsciiAlnum(c) || c === 43 || c === 47;
}

function isUrlSafeChar(c: number): boolean {
  return isAsciiAlnum(c) || c === 95 || c === 45;
}

function isUpperOrDigit(c: number): boolean {
  return isAsciiUpper(c) || isDigit(c);
}

function isSlackChar(c: number): boolean {
  return isAsciiAlnum(c) || c === 45;
}

function isAlnumOrUnderscore(c: number): boolean {
  return isAsciiAlnum(c) || c === 95;
}

/** Runs of 24+ Base64 characters (with up to two "=") that decode to a credential. */
export function findObfuscatedSecrets(text: string): Candidate[] {
  const found: Candidate[] = [];
  const scratch = new Uint8Array(MAX_DECODED_BYTES);
  let at = 0;
  while (at < text.length) {
    if (!isBase64Char(text.charCodeAt(at))) {
      at += 1;
      continue;
    }
    const runStop = runEnd(text, at, isBase64Char);
    const padded = runEnd(text, runStop, (c) => c === 61);
    const glued = isBase64Char(text.charCodeAt(padded));
    if (runStop - at >= 24 && padded - runStop <= 2 && !glued) {
      if (isBase64CredentialAt(text, at, padded, scratch)) found.push(makeCandidate(at, padded, RULES.obfuscated));
    }
    at = padded > runStop ? padded : runStop;
  }
  return found;
}

const PEM_BEGIN = '-----BEGIN ';
const PEM_END = '-----END ';
const PEM_LABEL_TAIL = 'PRIVATE KEY';

function isPemLabelChar(c: number): boolean {
  return isAsciiUpper(c) || isDigit(c) || c === 32;
}

/** End of "<label>PRIVATE KEY-----" starting at `at`, or -1. */
function privateKeyLabelEnd(text: string, at: number): number {
  const labelStop = runEnd(text, at, isPemLabelChar);
  if (!text.slice(at, labelStop).endsWith(PEM_LABEL_TAIL)) return -1;
  return text.startsWith('-----', labelStop) ? labelStop + 5 : -1;
}

/** PEM private-key blocks, from the begin line to the end line or the end of the text. */
export function findPrivateKeys(text: string): Candidate[] {
  const found: Candidate[] = [];
  let from = 0;
  while (from < text.length) {
    const begin = text.indexOf(PEM_BEGIN, from);
    if (begin < 0) break;
    const headerEnd = privateKeyLabelEnd(text, begin + PEM_BEGIN.length);
    if (headerEnd < 0) {
      from = begin + 1;
      continue;
    }
    let end = text.length;
    for (let close = text.indexOf(PEM_END, headerEnd); close >= 0; close = text.indexOf(PEM_END, close + 1)) {
      const footerEnd = privateKeyLabelEnd(text, close + PEM_END.length);
      if (footerEnd >= 0) {
        end = footerEnd;
        break;
      }
    }
    found.push(makeCandidate(begin, end, RULES.privateKey));
    from = end;
  }
  return found;
}

const DB_SCHEMES = [
  'postgres',
  'postgresql',
  'mysql',
  'mariadb',
  'mongodb',
  'mongodb+srv',
  'redis',
  'rediss',
  'amqp',
  'amqps',
] as const;
const LONGEST_SCHEME = 11;

function isSchemeChar(c: number): boolean {
  return isAsciiAlnum(c) || c === 43 || c === 45 || c === 46;
}

function endsAddress(c: number): boolean {
  return isWhitespace(c) || c === 34 || c === 39 || c === 60 || c === 62;
}

/** Database connection addresses (credentials usually ride in them). */
export function findDatabaseAddresses(text: string): Candidate[] {
  const found: Candidate[] = [];
  let from = 0;
  while (from < text.length) {
    const sep = text.indexOf('://', from);
    if (sep < 0) break;
    let start = sep;
    while (start > 0 && sep - start <= LONGEST_SCHEME && isSchemeChar(text.charCodeAt(start - 1))) start -= 1;
    const scheme = text.slice(start, sep).toLowerCase();
    const known = (DB_SCHEMES as readonly string[]).includes(scheme) && !isSchemeChar(text.charCodeAt(start - 1));
    const end = known ? runEnd(text, sep + 3, (c) => !endsAddress(c)) : -1;
    if (end > sep + 3) {
      found.push(makeCandidate(start, end, RULES.databaseAddress));
      from = end;
    } else {
      from = sep + 1;
    }
  }
  return found;
}

interface PrefixedToken {
  readonly prefixes: readonly string[];
  readonly body: (c: number) => boolean;
  readonly min: number;
  readonly max?: number;
  /** `\b` before the prefix and after the token. */
  readonly wordBounded: boolean;
}

/** Tokens made of a fixed prefix and a run of body characters, as a greedy regular expression would. */
function findPrefixedTokens(text: string, shape: PrefixedToken, detector: DetectorRule): Candidate[] {
  const found: Candidate[] = [];
  for (const prefix of shape.prefixes) {
    let from = 0;
    while (from < text.length) {
      const at = text.indexOf(prefix, from);
      if (at < 0) break;
      from = at + 1;
      if (shape.wordBounded && !isWordBoundary(text, at)) continue;
      const bodyStart = at + prefix.length;
      const bodyStop = runEnd(text, bodyStart, shape.body);
      let length = bodyStop - bodyStart;
      if (shape.max !== undefined && length > shape.max) length = shape.max;
      if (shape.wordBounded) {
        while (length >= shape.min && !isWordBoundary(text, bodyStart + length)) length -= 1;
      }
      if (length < shape.min) continue;
      found.push(makeCandidate(at, bodyStart + length, detector));
      from = bodyStart + length;
    }
  }
  return found;
}

/** The first AI vendor's keys: fixed prefix, two-digit version, "-", 16+ characters. */
export function findVendorKeys(text: string): Candidate[] {
  const found: Candidate[] = [];
  const prefix = 'sk-ant-api';
  let from = 0;
  while (from < text.length) {
    const at = text.indexOf(prefix, from);
    if (at < 0) break;
    const version = at + prefix.length;
    const ok =
      isDigit(text.charCodeAt(version)) && isDigit(text.charCodeAt(version + 1)) && text.charCodeAt(version + 2) === 45;
    const bodyStop = ok ? runEnd(text, version + 3, isUrlSafeChar) : -1;
    if (ok && bodyStop - (version + 3) >= 16) {
      found.push(makeCandidate(at, bodyStop, RULES.vendorKey));
      from = bodyStop;
    } else {
      from = at + 1;
    }
  }
  return found;
}

/** The second AI vendor's project, live, test and service-account keys; payment live and test keys. */
export function findAiAndPaymentKeys(text: string): Candidate[] {
  return findPrefixedTokens(
    text,
    {
      prefixes: ['sk-proj-', 'sk-live-', 'sk-test-', 'sk-svcacct-', 'sk_live_', 'sk_test_'],
      body: isUrlSafeChar,
      min: 16,
      wordBounded: false,
    },
    RULES.aiPaymentKey,
  );
}

const CLOUD_TOKENS: readonly PrefixedToken[] = [
  { prefixes: ['AKIA', 'ASIA'], body: isUpperOrDigit, min: 16, max: 16, wordBounded: true },
  { prefixes: ['ghp_', 'gho_', 'ghu_', 'ghs_', 'ghr_'], body: isAsciiAlnum, min: 20, wordBounded: true },
  { prefixes: ['github_pat_'], body: isAlnumOrUnderscore, min: 22, wordBounded: true },
  { prefixes: ['glpat-'], body: isUrlSafeChar, min: 16, wordBounded: true },
  { prefixes: ['xoxb-', 'xoxp-', 'xoxa-', 'xoxr-', 'xoxs-'], body: isSlackChar, min: 14, wordBounded: true },
  { prefixes: ['AIza'], body: isUrlSafeChar, min: 30, wordBounded: true },
];

/** Cloud access-key ids, code-hosting tokens, chat-workspace tokens and cloud API keys. */
export function findCloudTokens(text: string): Candidate[] {
  return CLOUD_TOKENS.flatMap((shape) => findPrefixedTokens(text, shape, RULES.cloudToken));
}

/** JSON Web Tokens: "eyJ" and 8+, then 8+, then 6+ Base64url characters, joined by dots. */
export function findJwts(text: string): Candidate[] {
  const found: Candidate[] = [];
  let from = 0;
  while (from < text.length) {
    const at = text.indexOf('eyJ', from);
    if (at < 0) break;
    from = at + 1;
    if (!isWordBoundary(text, at)) continue;
    // A later start inside this header run would share its end and everything after it, with a
    // shorter header, so it cannot succeed where this one fails.
    const headerStop = runEnd(text, at + 3, isUrlSafeChar);
    from = headerStop;
    if (headerStop - (at + 3) < 8 || text.charCodeAt(headerStop) !== 46) continue;
    const payloadStop = runEnd(text, headerStop + 1, isUrlSafeChar);
    if (payloadStop - (headerStop + 1) < 8 || text.charCodeAt(payloadStop) !== 46) continue;
    const signatureStart = payloadStop + 1;
    let length = runEnd(text, signatureStart, isUrlSafeChar) - signatureStart;
    while (length >= 6 && !isWordBoundary(text, signatureStart + length)) length -= 1;
    if (length < 6) continue;
    found.push(makeCandidate(at, signatureStart + length, RULES.jwt));
    from = signatureStart + length;
  }
  return found;
}

export const SECRET_DETECTORS = [
  findObfuscatedSecrets,
  findPrivateKeys,
  findDatabaseAddresses,
  findVendorKeys,
  findAiAndPaymentKeys,
  findCloudTokens,
  findJwts,
] as const;
