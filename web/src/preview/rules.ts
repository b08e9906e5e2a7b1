// What each detector reports: kind, layer, validator label and the priority that decides overlaps.

import type { Candidate, DetectorRule, PreviewKind, PreviewLayer } from './types';

export type { DetectorRule };

function rule(kind: PreviewKind, layer: PreviewLayer, validator: string, priority: number): DetectorRule {
  return { kind, layer, validator, priority };
}

export const RULES = {
  obfuscated: rule('OBFUSCATED', 'L1', 'Brisol L1 Base64 De-obfuscator', 95),
  privateKey: rule('SECRET', 'L3', 'Brisol SecretScrubber (PEM Key)', 100),
  databaseAddress: rule('SECRET', 'L3', 'Brisol SecretScrubber (DB URI)', 100),
  vendorKey: rule('SECRET', 'L3', 'Brisol SecretScrubber (Anthropic)', 100),
  aiPaymentKey: rule('SECRET', 'L3', 'Brisol SecretScrubber (OpenAI/Stripe)', 100),
  cloudToken: rule('SECRET', 'L3', 'Brisol SecretScrubber (Cloud Token)', 100),
  jwt: rule('SECRET', 'L3', 'Brisol SecretScrubber (JWT)', 100),
  iban: rule('IBAN', 'L2', 'ISO 13616 MOD-97', 92),
  ahv: rule('AHV', 'L2', 'Swiss AHV-13 EAN-13', 94),
  uid: rule('UID', 'L2', 'BFS Swiss UID Mod-11', 90),
  card: rule('CARD', 'L2', 'Luhn Mod-10 PAN', 91),
  email: rule('EMAIL', 'L2', 'RFC 5322 Email', 88),
  phone: rule('PHONE', 'L2', 'E.164 Phone', 86),
  gazetteer: rule('ORG', 'L3', 'Brisol L3 Gazetteer', 84),
  samplePerson: rule('PERSON', 'L4', 'VESKA GLiNER ONNX + Coref', 82),
  salutation: rule('PERSON', 'L4', 'VESKA Coref Linker (link)', 81),
  amount: rule('GENERAL_AMOUNT', 'L5', 'VESKA P1 Generaliser (Amount)', 75),
  date: rule('GENERAL_DATE', 'L5', 'VESKA P1 Generaliser (Quarter)', 74),
} as const;

const CHECKSUM_KINDS: ReadonlySet<PreviewKind> = new Set<PreviewKind>(['IBAN', 'AHV', 'UID', 'CARD']);

/** Whether findings of this kind passed a checksum (IBAN, AHV, UID, card). */
export function isChecksumKind(kind: PreviewKind): boolean {
  return CHECKSUM_KINDS.has(kind);
}

/** A finding of `rule` over [start, end) of the scanned text. */
export function makeCandidate(
  start: number,
  end: number,
  rule: DetectorRule,
  fixedPlaceholder: string | null = null,
  corefKey: string | null = null,
): Candidate {
  return { start, end, rule, fixedPlaceholder, corefKey };
}
