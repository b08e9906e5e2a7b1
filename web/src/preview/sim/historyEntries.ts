// History records the preview makes, and the demo history a fresh preview HUD starts with.

import type { ClipboardHistoryDto, HistoryKind } from '../../api/types';
import { FIRST_PRESET } from '../../shared/samplePresets';
import { runPreviewEngine } from '../engine';
import { rehydratePreview } from '../rehydrator';
import { HISTORY_LIMIT, LOCAL_CHAT_BUNDLE_ID, maskedPreview, type PreviewHistoryEntry, type PreviewState } from './previewState';

export const BLOCKED_TWIN = '[BLOCKED · Layer-7 Fail-Closed (Art. 321 StGB / Art. 47 BankG)]';
const CLEAN_DEMO_TEXT = 'Gemäss BGE 145 III 22 und Art. 398 OR gilt die ordentliche Sorgfaltspflicht.';

export interface EntryFields {
  realText: string;
  sourceApp: string;
  sourceIdentifier: string;
  kind: HistoryKind;
  safeTwin: string;
  detectedKinds: string[];
  spanCount?: number;
  restoredCount?: number;
  withheldLinks?: number;
  pinned?: boolean;
  realPreviewMasked?: string;
  hasDistinctReal: boolean;
}

export function makeEntry(state: PreviewState, fields: EntryFields, timestampSec: number): PreviewHistoryEntry {
  const id = `clip-${state.nextHistoryNumber}`;
  state.nextHistoryNumber += 1;
  const record: ClipboardHistoryDto = {
    id,
    timestampSec,
    sourceApp: fields.sourceApp,
    sourceIdentifier: fields.sourceIdentifier,
    kind: fields.kind,
    pinned: fields.pinned ?? false,
    spanCount: fields.spanCount ?? 0,
    restoredCount: fields.restoredCount ?? 0,
    withheldLinks: fields.withheldLinks ?? 0,
    detectedKinds: fields.detectedKinds,
    safeTwin: fields.safeTwin,
    realPreviewMasked: fields.realPreviewMasked ?? maskedPreview(fields.realText.trim()),
    originalLength: Array.from(fields.realText).length,
    hasDistinctReal: fields.hasDistinctReal,
  };
  return { realText: fields.realText, record };
}

/** False when the newest entry already has this twin and kind. */
export function pushEntry(state: PreviewState, entry: PreviewHistoryEntry): boolean {
  const newest = state.history[0];
  if (newest && newest.record.safeTwin === entry.record.safeTwin && newest.record.kind === entry.record.kind) {
    return false;
  }
  state.history.unshift(entry);
  // Pinned entries get no protection from the cap: the RAM budget wins.
  state.history.length = Math.min(state.history.length, HISTORY_LIMIT);
  return true;
}

export function scrubEntryFields(input: string, output: string, kinds: string[]): EntryFields {
  return {
    realText: input,
    sourceApp: 'Microsoft Word',
    sourceIdentifier: 'com.microsoft.word',
    kind: kinds.length > 0 ? 'scrubbed' : 'clean',
    safeTwin: output,
    detectedKinds: [...new Set(kinds)],
    spanCount: kinds.length,
    hasDistinctReal: output !== input,
  };
}

export function blockedEntryFields(): EntryFields {
  return {
    realText: '',
    sourceApp: 'External AI Gate',
    sourceIdentifier: 'com.google.chrome',
    kind: 'blocked',
    safeTwin: BLOCKED_TWIN,
    detectedKinds: ['FAIL_CLOSED'],
    realPreviewMasked: 'Blocked before external AI egress (0 bytes copied)',
    hasDistinctReal: false,
  };
}

export function aiCopyEntryFields(reply: string, restored: string, restoredCount: number, withheld: number): EntryFields {
  return {
    realText: restored,
    sourceApp: 'ChatGPT (Chrome)',
    sourceIdentifier: 'com.google.chrome',
    kind: 'auto_rehydrated',
    safeTwin: reply,
    detectedKinds: ['AUTO_REHYDRATED'],
    restoredCount,
    withheldLinks: withheld,
    hasDistinctReal: true,
  };
}

/** Three sample entries, newest first; the vault becomes the first preset's. Nothing is published. */
export function seedDemoHistory(state: PreviewState, nowSec: number): void {
  const scrub = runPreviewEngine(FIRST_PRESET.text, {
    generalise: state.enableGeneralise,
    nameRecognition: true,
    gazetteer: state.gazetteer,
  });
  state.vault = scrub.vaultItems.map(({ placeholder, value, kind, count }) => ({ placeholder, value, kind, count }));
  const reply = rehydratePreview(FIRST_PRESET.aiReply, state.vault);
  const clean = makeEntry(
    state,
    {
      realText: CLEAN_DEMO_TEXT,
      sourceApp: 'VESKA Local Chat',
      sourceIdentifier: LOCAL_CHAT_BUNDLE_ID,
      kind: 'clean',
      safeTwin: CLEAN_DEMO_TEXT,
      detectedKinds: [],
      hasDistinctReal: false,
    },
    nowSec - 120,
  );
  const scrubbed = makeEntry(
    state,
    scrubEntryFields(FIRST_PRESET.text, scrub.scrubbedText, scrub.spans.map((span) => span.kind)),
    nowSec - 45,
  );
  const fields = aiCopyEntryFields(
    FIRST_PRESET.aiReply,
    reply.segments.map((segment) => segment.text).join(''),
    reply.restoredCount,
    reply.withheldCount,
  );
  const aiCopy = makeEntry(state, { ...fields, pinned: true, detectedKinds: ['AUTO_REHYDRATED', 'IBAN', 'AHV'] }, nowSec);
  state.history = [aiCopy, scrubbed, clean];
}
