// Records of the in-page detection engine, its rehydrator and the span chips. All offsets are
// UTF-16 code-unit indices into the text the engine was given (JavaScript string indices).

export type PreviewLayer = 'L1' | 'L2' | 'L3' | 'L4' | 'L5';

export type PreviewKind =
  | 'OBFUSCATED'
  | 'SECRET'
  | 'IBAN'
  | 'AHV'
  | 'UID'
  | 'CARD'
  | 'EMAIL'
  | 'PHONE'
  | 'ORG'
  | 'PERSON'
  | 'GENERAL_AMOUNT'
  | 'GENERAL_DATE';

/** What a detector reports: kind, layer, validator label and the priority that decides overlaps. */
export interface DetectorRule {
  readonly kind: PreviewKind;
  readonly layer: PreviewLayer;
  readonly validator: string;
  readonly priority: number;
}

/**
 * One finding of a detector before overlaps are resolved; its text is the input's [start, end).
 * Kept small: hostile input can yield one candidate every few characters.
 */
export interface Candidate {
  readonly start: number;
  readonly end: number;
  readonly rule: DetectorRule;
  /** Band text that replaces the finding as is; such findings get no vault item. */
  readonly fixedPlaceholder: string | null;
  /** Persons only: findings with the same key share one placeholder. */
  readonly corefKey: string | null;
}

/** A public court decision or statute article, left in the text verbatim. */
export interface KeptCitation {
  readonly id: string;
  readonly start: number;
  readonly end: number;
  readonly text: string;
  readonly placeholder: string;
  readonly kind: 'STATUTE_KEPT';
  readonly layer: 'L2';
  readonly validator: string;
}

/** One applied redaction. */
export interface PreviewSpan {
  readonly id: string;
  readonly start: number;
  readonly end: number;
  readonly text: string;
  readonly placeholder: string;
  readonly kind: PreviewKind;
  readonly layer: PreviewLayer;
  readonly validator: string;
  readonly verified: boolean;
  /** The coreference key of a person ("PERSON::" and the surname), else null. */
  readonly corefGroup: string | null;
}

/** One placeholder of the per-text vault, in order of first use. */
export interface PreviewVaultItem {
  readonly placeholder: string;
  /** The longest text seen for this placeholder. */
  readonly value: string;
  /** The distinct texts seen, in order of first appearance. */
  readonly variants: readonly string[];
  readonly kind: PreviewKind;
  readonly layer: PreviewLayer;
  readonly validator: string;
  readonly count: number;
  /** The coreference key of a person placeholder, else null. */
  readonly corefGroup: string | null;
}

export type LayerCounts = Readonly<Record<PreviewLayer, number>>;

export interface PreviewEngineResult {
  readonly scrubbedText: string;
  /** Sorted by start, never overlapping each other or a kept citation. */
  readonly spans: readonly PreviewSpan[];
  readonly keptCitations: readonly KeptCitation[];
  readonly vaultItems: readonly PreviewVaultItem[];
  /** Two decimals, never below 0.4. */
  readonly elapsedMs: number;
  readonly layerCounts: LayerCounts;
  /** The text mentions criminal, welfare, health, union or banking-secrecy matters. */
  readonly sensitive: boolean;
}

export interface PreviewEngineOptions {
  /** Amount and quarter bands (default on). */
  readonly generalise?: boolean;
  /** Sample persons and salutations (default on). */
  readonly nameRecognition?: boolean;
  /** Exact, case-sensitive whole-word organisation terms (default: the sample terms). */
  readonly gazetteer?: readonly string[];
  /** Millisecond clock for the elapsed time (default: the page's high-resolution clock). */
  readonly now?: () => number;
}

export type SegmentStatus = 'plain' | 'restored' | 'withheld_linkctx' | 'generalised';

export interface RehydrationSegment {
  readonly text: string;
  readonly status: SegmentStatus;
}

export interface RehydrationResult {
  /** Joining the texts gives the rehydrated reply. */
  readonly segments: readonly RehydrationSegment[];
  readonly restoredCount: number;
  readonly withheldCount: number;
}

/** What the rehydrator needs of a vault item. */
export interface RehydrationVaultEntry {
  readonly placeholder: string;
  readonly value: string;
}

/** A half-open range [start, end) of the text. */
export interface TextRange {
  readonly start: number;
  readonly end: number;
}
