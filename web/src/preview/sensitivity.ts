// Flags texts about criminal proceedings, welfare, health, union membership or banking secrecy,
// the matters a reviewer should look at before anything is shared.

import { isDigit, skipWhitespace } from './chars';

const SENSITIVE_WORDS = [
  'strafverfahren',
  'verurteilung',
  'sozialhilfe',
  'diagnose',
  'gewerkschaft',
  'bankgeheimnis',
] as const;

/** "art. 47 bankg" in a lower-cased text, with the spaces optional. */
function mentionsBankingSecrecyArticle(lower: string): boolean {
  for (let at = lower.indexOf('art.'); at >= 0; at = lower.indexOf('art.', at + 1)) {
    const number = skipWhitespace(lower, at + 4);
    if (!lower.startsWith('47', number) || isDigit(lower.charCodeAt(number + 2))) continue;
    if (lower.startsWith('bankg', skipWhitespace(lower, number + 2))) return true;
  }
  return false;
}

export function isSensitiveText(text: string): boolean {
  const lower = text.toLowerCase();
  return SENSITIVE_WORDS.some((word) => lower.includes(word)) || mentionsBankingSecrecyArticle(lower);
}
