import { describe, expect, it } from 'vitest';
import * as records from '../../testing/records';
import {
  DEMO_TARGETS,
  currentEntry,
  hudErrorText,
  hudTarget,
  kindBadge,
  kindChips,
  listedEntries,
  rowAction,
  scrollToKeepRow,
  targetTreatment,
  type HudTarget,
} from './hudModel';

const target = (overrides: Partial<HudTarget>): HudTarget => ({
  name: 'Word',
  identifier: 'org.libreoffice',
  os: 'linux',
  trusted: false,
  route: 'pseudonymise',
  ...overrides,
});

describe('target treatment', () => {
  it.each([
    {
      name: 'fail-closed route, even when trusted',
      target: target({ route: 'fail_closed', trusted: true }),
      other: 'Word · FAIL-CLOSED',
      pure: 'Word · Original',
      tone: 'danger',
      action: 'Blocked for PII',
    },
    {
      name: 'fail-closed route',
      target: target({ route: 'fail_closed' }),
      other: 'Word · FAIL-CLOSED',
      pure: 'Word · Restricted',
      tone: 'danger',
      action: 'Blocked for PII',
    },
    {
      name: 'trusted',
      target: target({ trusted: true, route: 'passthrough' }),
      other: 'Word · REAL DATA',
      pure: 'Word · Original',
      tone: 'tape',
      action: '↩ Enriched Real',
    },
    {
      name: 'anything else',
      target: target({}),
      other: 'Word · SAFE TWIN',
      pure: 'Word',
      tone: 'accent',
      action: '↩ Safe Twin',
    },
  ])('$name', ({ target: chosen, other, pure, tone, action }) => {
    expect(targetTreatment(chosen, false)).toEqual({ badge: other, tone, action });
    expect(targetTreatment(chosen, true)).toEqual({ badge: pure, tone, action });
  });
});

describe('kind badge', () => {
  it.each([
    ['scrubbed', 'SAFE TWIN', 'Protected', 'accent'],
    ['auto_rehydrated', 'AUTO-REHYDRATED', 'Restored', 'tape'],
    ['blocked', 'FAIL-CLOSED', 'Blocked', 'danger'],
    ['clean', 'CLEAN', 'Original', 'neutral'],
  ])('%s', (kind, other, pure, tone) => {
    expect(kindBadge(kind, false)).toEqual({ label: other, tone });
    expect(kindBadge(kind, true)).toEqual({ label: pure, tone });
  });

  it('shows three detected kinds at most, without the markers', () => {
    const entry = records.historyEntry({ detectedKinds: ['AUTO_REHYDRATED', 'IBAN', 'FAIL_CLOSED', 'AHV', 'EMAIL', 'PHONE'] });
    expect(kindChips(entry)).toEqual(['IBAN', 'AHV', 'EMAIL']);
  });
});

describe('listed entries', () => {
  const history = [
    records.historyEntry({ id: 'n1', detectedKinds: [], safeTwin: 'newest', sourceApp: 'Mail' }),
    records.historyEntry({ id: 'n2', detectedKinds: ['IBAN'], safeTwin: 'Konto [X]', sourceApp: 'Editor' }),
    records.historyEntry({ id: 'n3', detectedKinds: [], safeTwin: 'pinned', sourceApp: 'Chat', pinned: true }),
    records.historyEntry({ id: 'n4', detectedKinds: [], safeTwin: 'oldest', sourceApp: 'Terminal' }),
  ];
  it.each([
    { query: '', ids: ['n3', 'n1', 'n2', 'n4'] },
    { query: '  iban ', ids: ['n2'] },
    { query: 'TERMINAL', ids: ['n4'] },
    { query: 'nothing', ids: [] },
  ])('query "$query"', ({ query, ids }) => {
    expect(listedEntries(history, query).map((entry) => entry.id)).toEqual(ids);
  });

  it('takes the first listed entry when the selection is gone', () => {
    const listed = listedEntries(history, '');
    expect(currentEntry(listed, 'n4')?.id).toBe('n4');
    expect(currentEntry(listed, 'gone')?.id).toBe('n3');
    expect(currentEntry([], null)).toBeNull();
  });
});

describe('action label of the current row', () => {
  const scrubbed = records.historyEntry({ kind: 'scrubbed' });
  const clean = records.historyEntry({ kind: 'clean' });
  const blocked = records.historyEntry({ kind: 'blocked' });
  it.each([
    { name: 'blocked entry', entry: blocked, target: target({ trusted: true }), pure: false, label: 'Blocked', danger: true },
    { name: 'pure, trusted', entry: scrubbed, target: target({ trusted: true }), pure: true, label: '↩ Original', danger: false },
    { name: 'pure, clean entry', entry: clean, target: target({}), pure: true, label: '↩ Original', danger: false },
    { name: 'pure, other', entry: scrubbed, target: target({}), pure: true, label: '↩ Protected', danger: false },
    {
      name: 'pure, fail-closed route',
      entry: clean,
      target: target({ route: 'fail_closed' }),
      pure: true,
      label: 'Blocked for PII',
      danger: true,
    },
    { name: 'trusted', entry: scrubbed, target: target({ trusted: true }), pure: false, label: '↩ Enriched Real', danger: false },
    { name: 'other', entry: scrubbed, target: target({}), pure: false, label: '↩ Safe Twin', danger: false },
  ])('$name', ({ entry, target: chosen, pure, label, danger }) => {
    expect(rowAction(entry, chosen, pure)).toEqual({ label, danger });
  });
});

describe('targets', () => {
  it('uses the context only with the host, and the demo targets in turn otherwise', () => {
    const context = {
      targetApp: { identifier: 'org.gnome.TextEditor', name: 'Text Editor', os: 'linux' },
      targetTrustedLocal: true,
      targetRoute: 'passthrough' as const,
      history: [],
    };
    expect(hudTarget(context, true, 0).name).toBe('Text Editor');
    expect(hudTarget(context, false, 0).name).toBe('Chrome (ChatGPT)');
    expect(hudTarget(null, true, 0).name).toBe('Chrome (ChatGPT)');
    expect([1, 2, 3, 4].map((index) => hudTarget(null, false, index).name)).toEqual([
      'Microsoft Word',
      'VESKA Local Chat',
      'Cursor AI (Fail-Closed)',
      'Chrome (ChatGPT)',
    ]);
    expect(DEMO_TARGETS[2]?.identifier).toBe('ch.veska.chat');
  });
});

describe('errors', () => {
  it.each([
    ['error:  boom', 'boom'],
    ['Error: boom', 'boom'],
    ['ERROR:boom', 'boom'],
    ['boom Error: x', 'boom Error: x'],
    [new Error('boom'), 'boom'],
    [new Error('Error: kept'), 'Error: kept'],
  ])('%s reads %s', (reason, text) => {
    expect(hudErrorText(reason)).toBe(text);
  });
});

describe('keeping the current row in view', () => {
  it.each([
    { name: 'row above the top', geometry: { rowTop: 100, rowBottom: 160, scrollTop: 120, clientHeight: 300 }, to: 94 },
    { name: 'row 3 px below the top', geometry: { rowTop: 103, rowBottom: 160, scrollTop: 100, clientHeight: 300 }, to: 97 },
    { name: 'first row', geometry: { rowTop: 4, rowBottom: 60, scrollTop: 0, clientHeight: 300 }, to: 0 },
    { name: 'row inside', geometry: { rowTop: 106, rowBottom: 394, scrollTop: 100, clientHeight: 300 }, to: null },
    { name: 'row below the bottom', geometry: { rowTop: 380, rowBottom: 440, scrollTop: 100, clientHeight: 300 }, to: 146 },
  ])('$name', ({ geometry, to }) => {
    expect(scrollToKeepRow(geometry)).toBe(to);
  });
});
