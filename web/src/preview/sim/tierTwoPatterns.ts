// The four built-in local-NER patterns the preview runs over the deterministic output. Each is a
// single pass with bounded repetition, so long inputs stay linear.

export type TierTwoKind = 'ADDRESS' | 'ORG' | 'CASE_ID' | 'PERSON';

const UPPER = 'A-ZÄÖÜ';
const LOWER = 'a-zäöüßéèà';

const PATTERNS: ReadonlyArray<[TierTwoKind, RegExp]> = [
  [
    'ADDRESS',
    new RegExp(
      `[${UPPER}][${LOWER}]{2,}(?:strasse|gasse|weg|platz|allee|quai|ring)\\s+\\d+[a-zA-Z]?(?:,?\\s+\\d{4}\\s+[${UPPER}][${LOWER}]+)?`,
      'gu',
    ),
  ],
  [
    'ORG',
    new RegExp(
      `(?<![\\p{L}\\p{N}])(?:[${UPPER}][\\p{L}\\p{N}&.-]*\\s+){1,3}(?:AG|GmbH|SA|Sàrl|Bank|Treuhand|Partners|Capital)(?![\\p{L}\\p{N}])`,
      'gu',
    ),
  ],
  ['CASE_ID', /(?:Dossier-Nr\.|Fall-Nr\.|Az\.|Ref\.)\s*[A-Z]{1,4}-\d{4}-\d{2,6}/gu],
  [
    'PERSON',
    new RegExp(
      `(?<=(?<![\\p{L}])(?:sag|an|Herr|Frau|Dr\\.|Tell|Client|Mandant)\\s+)[${UPPER}][${LOWER}]{2,}\\s+[${UPPER}][${LOWER}]{2,}`,
      'gu',
    ),
  ],
];

const LEFT_ALONE_PREFIXES = ['BGE', 'Art.', 'OR', 'StGB', 'BankG'];

export interface TierTwoItem {
  placeholder: string;
  value: string;
  kind: TierTwoKind;
}

/**
 * Replaces the matches of each pattern in turn, numbering on from `startCounts` (the
 * deterministic spans of that kind). Matches inside placeholders or on public citations stay.
 */
export function applyTierTwo(
  text: string,
  startCounts: ReadonlyMap<string, number>,
): { text: string; items: TierTwoItem[] } {
  const items: TierTwoItem[] = [];
  let current = text;
  for (const [kind, pattern] of PATTERNS) {
    let n = startCounts.get(kind) ?? 0;
    current = current.replace(pattern, (match: string) => {
      if (match.includes('[') || LEFT_ALONE_PREFIXES.some((prefix) => match.startsWith(prefix))) {
        return match;
      }
      n += 1;
      const placeholder = `[${kind}_${n}]`;
      items.push({ placeholder, value: match, kind });
      return placeholder;
    });
  }
  return { text: current, items };
}
