// What the quick-paste window derives from its context: the listed entries, the target and the
// labels that tell the user which form of an entry a paste will place on the clipboard.

import type { ClipboardHistoryDto, HudContext, RouteAction } from '../../api/types';

/** Bundle identifier of the local chat application, as the host's built-in rule names it. */
export const LOCAL_CHAT_IDENTIFIER = 'ch.veska.chat';

export interface HudTarget {
  name: string;
  identifier: string;
  os: string;
  trusted: boolean;
  route: RouteAction;
}

/** Stand-in targets while no context has arrived, and always without the host. */
export const DEMO_TARGETS: readonly HudTarget[] = [
  { name: 'Chrome (ChatGPT)', identifier: 'com.google.chrome', os: 'macos', trusted: false, route: 'pseudonymise' },
  { name: 'Microsoft Word', identifier: 'com.microsoft.word', os: 'macos', trusted: true, route: 'passthrough' },
  { name: 'VESKA Local Chat', identifier: LOCAL_CHAT_IDENTIFIER, os: 'macos', trusted: true, route: 'passthrough' },
  {
    name: 'Cursor AI (Fail-Closed)',
    identifier: 'com.todesktop.230313mzl4w4u92',
    os: 'macos',
    trusted: false,
    route: 'fail_closed',
  },
];

export function hudTarget(context: HudContext | null, hostPresent: boolean, demoIndex: number): HudTarget {
  if (hostPresent && context) {
    return {
      name: context.targetApp.name,
      identifier: context.targetApp.identifier,
      os: context.targetApp.os,
      trusted: context.targetTrustedLocal,
      route: context.targetRoute,
    };
  }
  return DEMO_TARGETS[demoIndex % DEMO_TARGETS.length] as HudTarget;
}

/** Colour roles of the badges; the stylesheet maps each to its token pair. */
export type HudTone = 'danger' | 'tape' | 'accent' | 'neutral';

export interface TargetTreatment {
  badge: string;
  tone: HudTone;
  action: string;
}

export function targetTreatment(target: HudTarget, pure: boolean): TargetTreatment {
  let treatment: TargetTreatment;
  if (target.route === 'fail_closed') {
    treatment = { badge: `${target.name} · FAIL-CLOSED`, tone: 'danger', action: 'Blocked for PII' };
  } else if (target.trusted) {
    treatment = { badge: `${target.name} · REAL DATA`, tone: 'tape', action: '↩ Enriched Real' };
  } else {
    treatment = { badge: `${target.name} · SAFE TWIN`, tone: 'accent', action: '↩ Safe Twin' };
  }
  if (!pure) return treatment;
  let badge = target.name;
  if (target.trusted) badge = `${target.name} · Original`;
  else if (target.route === 'fail_closed') badge = `${target.name} · Restricted`;
  return { ...treatment, badge };
}

const KIND_BADGES: Record<string, { label: string; pure: string; tone: HudTone }> = {
  scrubbed: { label: 'SAFE TWIN', pure: 'Protected', tone: 'accent' },
  auto_rehydrated: { label: 'AUTO-REHYDRATED', pure: 'Restored', tone: 'tape' },
  blocked: { label: 'FAIL-CLOSED', pure: 'Blocked', tone: 'danger' },
  clean: { label: 'CLEAN', pure: 'Original', tone: 'neutral' },
};

export function kindBadge(kind: string, pure: boolean): { label: string; tone: HudTone } {
  const badge = KIND_BADGES[kind] ?? (KIND_BADGES.clean as (typeof KIND_BADGES)[string]);
  return { label: pure ? badge.pure : badge.label, tone: badge.tone };
}

/** The detected kinds worth a chip: at most three, without the two markers every such entry has. */
export function kindChips(entry: ClipboardHistoryDto): string[] {
  return (entry.detectedKinds ?? []).filter((kind) => kind !== 'AUTO_REHYDRATED' && kind !== 'FAIL_CLOSED').slice(0, 3);
}

/** Entries matching the query (in safe twin, app or kind, any case), pinned first, else in host order. */
export function listedEntries(history: readonly ClipboardHistoryDto[], query: string): ClipboardHistoryDto[] {
  const needle = query.trim().toLowerCase();
  const matching =
    needle === ''
      ? [...history]
      : history.filter((entry) =>
          [entry.safeTwin, entry.sourceApp, ...(entry.detectedKinds ?? [])].some((field) =>
            String(field ?? '').toLowerCase().includes(needle),
          ),
        );
  return [...matching.filter((entry) => entry.pinned), ...matching.filter((entry) => !entry.pinned)];
}

export function currentEntry(
  listed: readonly ClipboardHistoryDto[],
  selectedId: string | null,
): ClipboardHistoryDto | null {
  return listed.find((entry) => entry.id === selectedId) ?? listed[0] ?? null;
}

/** The action label on the current row and whether it reads as a refusal. */
export function rowAction(entry: ClipboardHistoryDto, target: HudTarget, pure: boolean): { label: string; danger: boolean } {
  const danger = entry.kind === 'blocked' || target.route === 'fail_closed';
  if (entry.kind === 'blocked') return { label: 'Blocked', danger };
  if (pure && target.route !== 'fail_closed') {
    return { label: target.trusted || entry.kind === 'clean' ? '↩ Original' : '↩ Protected', danger };
  }
  return { label: targetTreatment(target, pure).action, danger };
}

/** A refused paste or pin as one line: an error's message, or the text without a leading "Error:". */
export function hudErrorText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason).replace(/^error:\s*/i, '');
}

export const ROW_MARGIN_PX = 6;

export interface ScrollGeometry {
  /** Row edges in the list's content coordinates. */
  rowTop: number;
  rowBottom: number;
  scrollTop: number;
  clientHeight: number;
}

/** Where the list must scroll so the row sits at least 6 px inside it; null when it already does. */
export function scrollToKeepRow({ rowTop, rowBottom, scrollTop, clientHeight }: ScrollGeometry): number | null {
  if (rowTop - scrollTop < ROW_MARGIN_PX) return Math.max(0, rowTop - ROW_MARGIN_PX);
  if (scrollTop + clientHeight - rowBottom < ROW_MARGIN_PX) return rowBottom + ROW_MARGIN_PX - clientHeight;
  return null;
}
