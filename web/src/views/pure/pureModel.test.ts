import { describe, expect, it } from 'vitest';
import type { ClipboardActionResponse, DesktopStatus } from '../../api/types';
import * as records from '../../testing/records';
import type { ScanResult } from '../../workbench/workbenchState';
import {
  clipboardHeading,
  copyLabels,
  elapsedText,
  engineButtons,
  engineRowState,
  historyMatches,
  markPlaceholders,
  patchRescans,
  pillLabel,
  protectPatch,
  pureFlags,
  tierDegradation,
  tierPatch,
  DEFAULT_TIER_SET,
} from './pureModel';

const OFF = { tier1PrimeEnabled: false, tier2GlinerEnabled: false, tier3LlmEnabled: false };

function statusWith(overrides: Partial<DesktopStatus> = {}, tiers: Partial<DesktopStatus['tiers']> = {}): DesktopStatus {
  const base = records.status(overrides);
  return { ...base, tiers: { ...base.tiers, ...tiers } };
}

function result(overrides: Partial<ScanResult> = {}): ScanResult {
  return { ...records.scanAnswer('Konto [IBAN_1]'), workspaceInput: 'Konto CH93', ...overrides };
}

const noTierRan = (() => {
  const trace = records.trace();
  return { ...trace, tier1: { ...trace.tier1, executed: false } };
})();

describe('pure layout labels and flags', () => {
  it.each([
    ['no status yet', null, 'Loading'],
    ['a shredded vault', statusWith({ vaultShredded: true }), 'Shredded'],
    ['all tiers off', statusWith({}, OFF), 'All Off'],
    ['passthrough', statusWith({ policyMode: 'passthrough' }), 'Unredacted'],
    ['fail_closed while armed', statusWith({ policyMode: 'fail_closed' }), 'Protected'],
    ['the shield disarmed', statusWith({ shieldArmed: false }), 'Paused'],
  ])('reads the pill for %s', (_name, status, label) => {
    expect(pillLabel(status)).toBe(label);
  });

  const flagRows = [
    {
      name: 'all tiers off',
      status: statusWith({}, OFF),
      result: result(),
      expect: { outputUnredacted: true, outputBlocked: false, canCopy: true, label: 'Copy Unredacted', note: 'Contains original details' },
    },
    {
      name: 'a result no tier executed',
      status: statusWith(),
      result: result({ tierTrace: noTierRan }),
      expect: { outputUnredacted: true, outputBlocked: false, canCopy: true, label: 'Copy Unredacted', note: 'Contains original details' },
    },
    {
      name: 'a protected result',
      status: statusWith(),
      result: result(),
      expect: { outputUnredacted: false, outputBlocked: false, canCopy: true, label: 'Copy Safe', note: null },
    },
    {
      name: 'a blocked result',
      status: statusWith(),
      result: result({ blocked: true, blockReason: 'Blocked' }),
      expect: { outputUnredacted: false, outputBlocked: true, canCopy: false, label: 'Copy blocked', note: 'Copy unavailable' },
    },
    {
      name: 'a stale result',
      status: statusWith(),
      result: result(),
      stale: true,
      expect: { outputUnredacted: false, outputBlocked: false, canCopy: false, label: 'Copy Safe', note: null },
    },
    {
      name: 'a scan error',
      status: statusWith(),
      result: result(),
      scanError: 'scan failed',
      expect: { outputUnredacted: false, outputBlocked: true, canCopy: false, label: 'Copy blocked', note: 'Copy unavailable' },
    },
  ];
  it.each(flagRows)('derives the output state for $name', (row) => {
    const flags = pureFlags({
      status: row.status,
      result: row.result,
      scanning: false,
      scanError: row.scanError ?? null,
      savingSettings: false,
      stale: row.stale ?? false,
    });
    const labels = copyLabels(flags, false, false);
    expect({
      outputUnredacted: flags.outputUnredacted,
      outputBlocked: flags.outputBlocked,
      canCopy: flags.canCopy,
      label: labels.label,
      note: labels.note,
    }).toEqual(row.expect);
  });

  it('marks only the bracketed tokens that are placeholders of the result', () => {
    const parts = markPlaceholders('Hi [PERSON_1], see [note] and [PERSON_1]\n[a\nb]', new Set(['[PERSON_1]']));
    expect(parts.filter((part) => part.marked).map((part) => part.text)).toEqual(['[PERSON_1]', '[PERSON_1]']);
    expect(parts.map((part) => part.text).join('')).toBe('Hi [PERSON_1], see [note] and [PERSON_1]\n[a\nb]');
  });

  it.each([
    [0, null],
    [100, null],
    [200, '0.2 s'],
    [1300, '1.3 s'],
  ])('shows %i ms of scanning as %s', (ms, text) => {
    expect(elapsedText(ms)).toBe(text);
  });
});

describe('pure layout clipboard card', () => {
  const response = (overrides: Partial<ClipboardActionResponse>): ClipboardActionResponse => ({
    ok: true,
    summary: '',
    blocked: false,
    routeAction: 'pseudonymise',
    sanitizedPreview: null,
    ...overrides,
  });
  it.each([
    ['a block', { ok: true, blocked: true, routeAction: 'fail_closed' as const }, false, 'Clipboard blocked'],
    ['a scrub that did nothing on a passthrough route', { ok: false, routeAction: 'passthrough' as const }, false, 'Clipboard result'],
    ['a scrub that did nothing while unredacted', { ok: false }, true, 'Clipboard result'],
    ['a passthrough route', { routeAction: 'passthrough' as const }, false, 'Unredacted clipboard'],
    ['an unredacted layout', {}, true, 'Unredacted clipboard'],
    ['a protected scrub', {}, false, 'Clipboard result'],
  ])('heads %s', (_name, overrides, unredacted, heading) => {
    expect(clipboardHeading(response(overrides), unredacted)).toBe(heading);
  });
});

describe('pure layout settings patches', () => {
  it.each([
    ['all off: the remembered tiers come back', statusWith({}, OFF), { tier1PrimeEnabled: true, tier2GlinerEnabled: false, tier3LlmEnabled: true }],
    ['tiers on: only the policy and the shield', statusWith({ policyMode: 'passthrough' }), {}],
  ])('protects with %s', (_name, status, tiers) => {
    const remembered = { ...DEFAULT_TIER_SET, tier2GlinerEnabled: false, tier3LlmEnabled: true };
    expect(protectPatch(status, remembered)).toEqual({ policyMode: 'pseudonymise', shieldArmed: true, ...tiers });
  });

  it.each([
    ['Tier 3 on under passthrough', statusWith({ policyMode: 'passthrough' }), 'tier3LlmEnabled', { tier3LlmEnabled: true, policyMode: 'pseudonymise', shieldArmed: true }],
    ['Tier 3 on while protected', statusWith(), 'tier3LlmEnabled', { tier3LlmEnabled: true }],
    ['Tier 1 off under passthrough', statusWith({ policyMode: 'passthrough' }), 'tier1PrimeEnabled', { tier1PrimeEnabled: false }],
  ] as const)('sends %s', (_name, status, key, patch) => {
    expect(tierPatch(status, key)).toEqual(patch);
  });

  it.each([
    ['the shield switch', { shieldArmed: false }, false, false],
    ['an alert setting', { overlayNotifications: { durationMs: 2000 } }, false, false],
    ['the shield switch with a typed scan pending', { shieldArmed: false }, true, true],
    ['the policy', { policyMode: 'passthrough' }, false, true],
    ['the names', { gazetteer: ['A'] }, false, true],
  ])('re-scans after %s: %s', (_name, patch, pending, rescans) => {
    expect(patchRescans(patch, pending)).toBe(rescans);
  });

  it.each([
    ['Tier 2 without its server', statusWith(), 'tier2GlinerEnabled', 'NER fallback'],
    ['Tier 3 with no model live', statusWith({}, { tier3LlmEnabled: true }), 'tier3LlmEnabled', 'LFM3 offline'],
    ['Tier 1', statusWith(), 'tier1PrimeEnabled', null],
  ] as const)('labels %s', (_name, status, key, label) => {
    expect(tierDegradation(status, key)?.label ?? null).toBe(label);
  });

  it('counts a live Gemma 4 server as a running Tier 3', () => {
    const status = statusWith({}, { tier3LlmEnabled: true });
    status.tierStatus = { ...status.tierStatus, tier3Gemma4Live: true };
    expect(tierDegradation(status, 'tier3LlmEnabled')).toBeNull();
  });
});

describe('pure layout panels', () => {
  it.each([
    ['Ollama stopped', records.engine({ installed: true }), true, ['install']],
    ['Ollama running', records.engine({ installed: true, running: true, managedByQuivra: true }), true, []],
    ['GLiNER2 absent', records.engine(), false, ['install']],
    ['GLiNER2 installed', records.engine({ installed: true }), false, ['start', 'uninstall']],
    ['GLiNER2 ours and running', records.engine({ installed: true, running: true, managedByQuivra: true }), false, ['stop']],
    ['GLiNER2 running elsewhere', records.engine({ installed: true, running: true }), false, []],
  ])('offers the buttons for %s', (_name, unit, ollama, buttons) => {
    expect(engineButtons(unit, ollama)).toEqual(buttons);
  });

  it.each([
    ['an error', records.engine({ lastError: 'port taken', phase: 'installing' }), 'port taken'],
    ['an install', records.engine({ phase: 'installing', message: 'Fetching', progressPct: 40 }), 'Fetching · 40%'],
    ['a running engine', records.engine({ installed: true, running: true }), 'Running locally'],
    ['an installed engine', records.engine({ installed: true }), 'Installed · ready to start'],
    ['an absent engine', records.engine(), 'Available to install · ~420 MB'],
    ['an absent engine of unknown size', records.engine({ sizeHint: '' }), 'Available to install'],
  ])('states %s', (_name, unit, text) => {
    expect(engineRowState(unit)).toBe(text);
  });

  const entry = records.historyEntry({ safeTwin: 'Konto [IBAN_1]', sourceApp: 'Microsoft Word', detectedKinds: ['IBAN', 'PERSON'] });
  it.each([
    ['words across two fields', 'word iban', false, true],
    ['an empty query', '   ', false, true],
    ['text in no field', 'excel', false, false],
    ['pinned only, entry not pinned', '', true, false],
  ])('matches history by %s', (_name, search, pinnedOnly, listed) => {
    expect(historyMatches(entry, search, pinnedOnly)).toBe(listed);
  });
});
