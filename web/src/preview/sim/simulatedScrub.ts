// The preview's scrub: the in-page engine as Tier 1, the built-in patterns as Tier 2, Tier 3
// never reachable from a page. Updates the vault, counters and last trace of the state.

import type { SanitizeResponse, SanitizeSpanDto, TierExecutionTrace, TierRunTelemetry } from '../../api/types';
import { runPreviewEngine } from '../engine';
import type { PreviewState, PreviewVaultEntry } from './previewState';
import { applyTierTwo } from './tierTwoPatterns';

export const TIER_NAMES = {
  1: 'Tier 1 · Prime Deterministic Core',
  2: 'Tier 2 · GLiNER2 / Local NER',
  3: 'Tier 3 · Local Semantic LLM',
} as const;

export const SHREDDED_REASON = 'SessionVault has been cryptographically shredded (HTTP 410 Gone)';
export const FAIL_CLOSED_REASON =
  'Layer-7 Fail-Closed: Art. 321 StGB / Art. 47 BankG sensitive clause blocked from external egress.';

const FAIL_CLOSED_CLAUSE = /art\.?\s*47\s*bankg|art\.?\s*321\s*stgb|bankgeheimnis|strafregister|diagnose/iu;
const TIER_TWO_LAYER = 'T2 · NER';
const TIER_TWO_VALIDATOR = 'Built-In Multilingual NER (Preview)';
const TIER_TWO_KINDS = new Set(['ADDRESS', 'ORG', 'CASE_ID']);

const COUNTER_BY_KIND: Record<string, keyof PreviewState['counters']> = {
  IBAN: 'ibanCount',
  AHV: 'ahvCount',
  UID: 'uidCount',
  SECRET: 'secretCount',
  OBFUSCATED: 'secretCount',
  CARD: 'cardCount',
  PERSON: 'personCount',
};

function telemetry(tier: 1 | 2 | 3, status: string, engineDetail: string, elapsedUs = 0, acceptedSpans: string[] = []): TierRunTelemetry {
  return {
    tier: String(tier),
    name: TIER_NAMES[tier],
    executed: status === 'ran',
    status,
    engineDetail,
    elapsedUs,
    candidatesFound: acceptedSpans.length,
    acceptedSpans,
    note: null,
  };
}

/** Trace of the three early exits: Tier 1 alone reports, the others did not run. */
function shortTrace(detail: string, elapsedUs: number): TierExecutionTrace {
  return {
    totalElapsedUs: elapsedUs,
    tier1: telemetry(1, 'ran', detail, elapsedUs),
    tier2: telemetry(2, 'disabled', 'Not executed'),
    tier3: telemetry(3, 'disabled', 'Not executed'),
  };
}

export interface ScrubOutcome {
  response: SanitizeResponse;
  /** The spans' kinds in order, for the history entry. */
  kinds: string[];
  failClosed: boolean;
}

function result(state: PreviewState, text: string, trace: TierExecutionTrace, extra: Partial<SanitizeResponse> = {}): SanitizeResponse {
  state.lastTrace = trace;
  return {
    blocked: false,
    blockReason: null,
    sanitizedText: text,
    spans: [],
    keptStatutes: [],
    invisibleCharsStripped: 0,
    elapsedUs: trace.totalElapsedUs,
    vaultSize: state.vault.length,
    vaultShredded: state.shredded,
    counters: { ...state.counters },
    tierTrace: trace,
    ...extra,
  };
}

export function simulateScrub(
  state: PreviewState,
  input: string,
  policyOverride: string | null,
  monotonicMs: () => number,
): ScrubOutcome {
  const policy = policyOverride ?? state.policyMode;
  if (state.shredded) {
    const trace = shortTrace('Vault shredded (HTTP 410 Gone)', 100);
    return {
      response: result(state, '', trace, { blocked: true, blockReason: SHREDDED_REASON, vaultSize: 0, vaultShredded: true }),
      kinds: [],
      failClosed: false,
    };
  }
  if (policy === 'passthrough') {
    return { response: result(state, input, shortTrace('Passthrough (0 ms bypass)', 80)), kinds: [], failClosed: false };
  }
  if (policy === 'fail_closed' && FAIL_CLOSED_CLAUSE.test(input)) {
    state.counters.failClosedBlocks += 1;
    const trace = shortTrace('L7 Fail-Closed triggered', 320);
    return {
      response: result(state, '', trace, { blocked: true, blockReason: FAIL_CLOSED_REASON }),
      kinds: [],
      failClosed: true,
    };
  }
  if (!state.tier1 && !state.tier2 && !state.tier3) {
    const off = 'Disabled by user (All tiers OFF)';
    const trace: TierExecutionTrace = {
      totalElapsedUs: 40,
      tier1: telemetry(1, 'disabled', off),
      tier2: telemetry(2, 'disabled', off),
      tier3: telemetry(3, 'disabled', off),
    };
    return { response: result(state, input, trace), kinds: [], failClosed: false };
  }
  return scrubWithTiers(state, input, monotonicMs);
}

function scrubWithTiers(state: PreviewState, input: string, monotonicMs: () => number): ScrubOutcome {
  const started = monotonicMs();
  const engine = state.tier1
    ? runPreviewEngine(input, {
        generalise: state.enableGeneralise,
        nameRecognition: state.tier2,
        gazetteer: state.gazetteer,
        now: monotonicMs,
      })
    : null;
  const tierOneText = engine ? engine.scrubbedText : input;
  const spans: Array<SanitizeSpanDto & { tierTwo: boolean }> = (engine?.spans ?? []).map((span) => ({
    start: span.start,
    end: span.end,
    placeholder: span.placeholder,
    kind: span.kind,
    layer: span.layer,
    validator: span.validator,
    tierTwo: false,
  }));
  const vault: PreviewVaultEntry[] = (engine?.vaultItems ?? []).map((item) => ({
    placeholder: item.placeholder,
    value: item.value,
    kind: item.kind,
    count: item.count,
  }));

  let text = tierOneText;
  if (state.tier2) {
    const startCounts = new Map<string, number>();
    for (const span of spans) startCounts.set(span.kind, (startCounts.get(span.kind) ?? 0) + 1);
    const tierTwo = applyTierTwo(tierOneText, startCounts);
    text = tierTwo.text;
    for (const item of tierTwo.items) {
      spans.push({ placeholder: item.placeholder, kind: item.kind, layer: TIER_TWO_LAYER, validator: TIER_TWO_VALIDATOR, tierTwo: true });
      vault.push({ ...item, count: 1 });
    }
  }

  const measuredUs = Math.max(180, Math.round((monotonicMs() - started) * 1000));
  const tierTwoShare = Math.round(measuredUs * 0.42);
  const tierTwoUs = state.tier2 ? Math.max(210, tierTwoShare) : 0;
  const tierOneUs = state.tier1 ? Math.max(120, measuredUs - tierTwoShare) : 0;

  const tierOneSpans: string[] = [];
  const tierTwoSpans: string[] = [];
  for (const span of spans) {
    const label = `${span.placeholder} · ${span.kind}`;
    const tierTwoOwns = span.tierTwo || span.layer === 'L4' || TIER_TWO_KINDS.has(span.kind);
    (state.tier2 && tierTwoOwns ? tierTwoSpans : tierOneSpans).push(label);
  }
  const kept = engine?.keptCitations ?? [];
  const trace: TierExecutionTrace = {
    totalElapsedUs: tierOneUs + tierTwoUs,
    tier1: state.tier1
      ? telemetry(1, 'ran', `quivra-core L1–L7 (${kept.length} statute(s) preserved)`, tierOneUs, tierOneSpans)
      : telemetry(1, 'disabled', 'Disabled by user (vault & statute guard active for T2/T3)', 0, tierOneSpans),
    tier2: state.tier2
      ? telemetry(2, 'ran', 'Built-In Multilingual NER (preview — native Quivra.app probes GLiNER2 :8192)', tierTwoUs, tierTwoSpans)
      : telemetry(2, 'disabled', 'Disabled by user'),
    tier3: state.tier3
      ? telemetry(3, 'offline', 'Browser preview cannot open raw loopback sockets (runs live in native Quivra.app)')
      : telemetry(3, 'disabled', 'Disabled by user'),
  };

  state.vault = vault;
  state.counters.totalSpansScrubbed += spans.length;
  state.counters.statutesPreserved += kept.length;
  for (const span of spans) {
    const counter = COUNTER_BY_KIND[span.kind];
    if (counter) state.counters[counter] += 1;
  }
  const dtoSpans: SanitizeSpanDto[] = spans.map((span) => {
    const dto: SanitizeSpanDto & { tierTwo?: boolean } = { ...span };
    delete dto.tierTwo;
    return dto;
  });
  return {
    response: result(state, text, trace, { spans: dtoSpans, keptStatutes: kept.map((citation) => citation.text) }),
    kinds: spans.map((span) => span.kind),
    failClosed: false,
  };
}
