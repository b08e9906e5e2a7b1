// The in-page detection engine of the browser preview: a reduced set of deterministic detectors
// with checksum validators, numbered placeholders and a vault built for this one text. It keeps no
// state between calls, touches neither the page nor the network, and does not throw.

import { findKeptCitations } from './citations';
import { collectCandidates } from './detect';
import { placeSpans, resolveCandidates } from './resolve';
import { isSensitiveText } from './sensitivity';
import type { LayerCounts, PreviewEngineOptions, PreviewEngineResult, PreviewLayer } from './types';

/** The two sample terms the browser preview starts its gazetteer with. */
export const SAMPLE_GAZETTEER_TERMS = ['Lindmatt Treuhand AG', 'Projekt Kestrelhorn'] as const;

/** The engine's own gazetteer when the caller gives none. */
export const DEFAULT_GAZETTEER = [...SAMPLE_GAZETTEER_TERMS, 'Ostrel AG'] as const;

const MIN_REPORTED_MS = 0.4;

function defaultClock(): number {
  const perf = (globalThis as { performance?: { now?: () => number } }).performance;
  return typeof perf?.now === 'function' ? perf.now() : Date.now();
}

function reportedElapsed(startMs: number, endMs: number): number {
  const elapsed = Math.round((endMs - startMs) * 100) / 100;
  return Number.isFinite(elapsed) && elapsed > MIN_REPORTED_MS ? elapsed : MIN_REPORTED_MS;
}

/** Scrubs `text`: spans replaced by placeholders or bands, public citations kept verbatim. */
export function runPreviewEngine(text: string, options: PreviewEngineOptions = {}): PreviewEngineResult {
  const now = typeof options.now === 'function' ? options.now : defaultClock;
  const started = now();
  const input = typeof text === 'string' ? text : '';
  const gazetteer = Array.isArray(options.gazetteer) ? options.gazetteer : DEFAULT_GAZETTEER;

  const keptCitations = findKeptCitations(input);
  const candidates = collectCandidates(input, {
    generalise: options.generalise !== false,
    nameRecognition: options.nameRecognition !== false,
    gazetteer,
  });
  const taken = resolveCandidates(input.length, candidates, keptCitations);
  const { scrubbedText, spans, vaultItems } = placeSpans(input, taken);

  const counts: Record<PreviewLayer, number> = { L1: 0, L2: 0, L3: 0, L4: 0, L5: 0 };
  for (const span of spans) counts[span.layer] += 1;
  const layerCounts: LayerCounts = counts;

  return {
    scrubbedText,
    spans,
    keptCitations,
    vaultItems,
    elapsedMs: reportedElapsed(started, now()),
    layerCounts,
    sensitive: isSensitiveText(input),
  };
}
