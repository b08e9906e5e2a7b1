// Destination rules edited in the page: the pattern check and id allocation for added rules.

import type { DestinationRule, RouteAction } from '../../api/types';

const TOKEN_CHARS = /^[\p{L}\p{N}._\-*:/ ]+$/u;
const HAS_WORD_CHAR = /[\p{L}\p{N}]/u;

export function normalisePattern(pattern: string): string {
  const tokens = pattern
    .split(',')
    .map((token) => token.trim())
    .filter((token) => token !== '');
  if (tokens.length === 0) throw new Error('Pattern must include at least one bundle ID, executable, or domain.');
  for (const token of tokens) {
    const length = Array.from(token).length;
    if (length < 2 || length > 128) {
      throw new Error(`Pattern token '${token}' must be between 2 and 128 characters.`);
    }
    if (!TOKEN_CHARS.test(token) || !HAS_WORD_CHAR.test(token)) {
      throw new Error(`Invalid destination pattern token '${token}'. Use bundle IDs, .exe names, or domains.`);
    }
  }
  return tokens.join(', ');
}

/** "custom-" and the time; a repeated millisecond gets a suffix so every id stays unique. */
export function customRuleId(rules: readonly DestinationRule[], nowMs: number): string {
  const base = `custom-${nowMs}`;
  const taken = new Set(rules.map((rule) => rule.id));
  if (!taken.has(base)) return base;
  let n = 2;
  while (taken.has(`${base}-${n}`)) n += 1;
  return `${base}-${n}`;
}

export interface AddRuleInput {
  label?: unknown;
  pattern?: unknown;
  platform?: unknown;
  action?: unknown;
}

export function addRule(rules: DestinationRule[], input: AddRuleInput, nowMs: number): void {
  const label = Array.from(typeof input.label === 'string' ? input.label.trim() : '')
    .slice(0, 128)
    .join('');
  if (label === '') throw new Error('Rule label cannot be empty.');
  const pattern = normalisePattern(typeof input.pattern === 'string' ? input.pattern : '');
  const platform = typeof input.platform === 'string' && input.platform !== '' ? input.platform : 'macOS · Windows · Browser';
  rules.push({
    id: customRuleId(rules, nowMs),
    label,
    pattern,
    platform,
    action: input.action as RouteAction,
    builtIn: false,
  });
}
