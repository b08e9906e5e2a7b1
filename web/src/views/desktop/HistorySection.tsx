import type { ClipboardHistoryDto } from '../../api/types';
import type { Workbench } from '../../workbench/useWorkbench';
import {
  HISTORY_FILTERS,
  HISTORY_KIND_CHIP_LIMIT,
  historyKindBadge,
  shortcutGlyphs,
  visibleHistory,
} from './desktopModel';
import type { LayoutProps } from './layoutProps';
import { ToneBadge } from './ToneBadge';

function HistoryCard({ entry, workbench }: { entry: ClipboardHistoryDto; workbench: Workbench }) {
  const { state, ops } = workbench;
  const badge = historyKindBadge(entry.kind);
  const blocked = entry.kind === 'blocked';
  return (
    <li className="qv-desktop-card qv-desktop-entry" data-pinned={entry.pinned}>
      <div className="qv-desktop-entry__meta">
        <ToneBadge tone={badge.tone}>{badge.label}</ToneBadge>
        <span className="qv-desktop-entry__app">{entry.sourceApp}</span>
        {entry.pinned && <ToneBadge tone="accent">PINNED</ToneBadge>}
        {entry.restoredCount > 0 && (
          <span className="qv-desktop-entry__restored mono">
            {entry.restoredCount} restored · {entry.withheldLinks} URL withheld
          </span>
        )}
        {(entry.detectedKinds ?? []).slice(0, HISTORY_KIND_CHIP_LIMIT).map((kind, index) => (
          <span key={`${index}-${kind}`} className="qv-desktop-kind mono">
            {kind}
          </span>
        ))}
      </div>
      <div className="qv-desktop-actions">
        <button type="button" className="btn btn--ghost" onClick={() => void ops.togglePin(entry.id)}>
          {entry.pinned ? 'Unpin' : 'Pin'}
        </button>
        {!blocked && (
          <button type="button" className="btn" onClick={() => void ops.copyHistoryEntry(entry.id, true)}>
            {state.copiedKey === `${entry.id}-safe` ? 'Copied Safe Twin' : 'Copy Safe Twin (AI)'}
          </button>
        )}
        {!blocked && entry.hasDistinctReal && (
          <button type="button" className="btn" onClick={() => void ops.copyHistoryEntry(entry.id, false)}>
            {state.copiedKey === `${entry.id}-real` ? 'Copied Real Data' : 'Copy Real (Word/Outlook)'}
          </button>
        )}
        <button type="button" className="btn btn--ghost" onClick={() => void ops.deleteEntry(entry.id)}>
          Delete
        </button>
      </div>
      <p className="qv-desktop-entry__twin mono">{entry.safeTwin}</p>
      {entry.hasDistinctReal && (
        <p className="qv-desktop-entry__real mono">
          Real RAM Twin ({entry.originalLength} chars, zeroized on quit): {entry.realPreviewMasked}
        </p>
      )}
    </li>
  );
}

export function HistorySection({ workbench }: LayoutProps) {
  const { state, ops } = workbench;
  const glyphs = shortcutGlyphs(state.status);
  const guard = state.status?.autoScrubForExternalAi ?? true;
  const rehydrate = state.status?.autoRehydrateOnCopy ?? true;
  const entries = visibleHistory(state.history, state.historyFilter, state.historySearch);

  return (
    <div className="qv-desktop-section">
      <section className="qv-desktop-card" aria-labelledby="qv-desktop-history-title">
        <p className="eyebrow">MODE 2 · SOTA RAM-ONLY CLIPBOARD MANAGER ({glyphs.history})</p>
        <h2 id="qv-desktop-history-title" className="qv-desktop-card__title">
          Dual-Track History: Safe Twin for ChatGPT, Auto-Enriched Real Data for Word
        </h2>
        <div className="qv-desktop-actions">
          <button type="button" className="btn btn--primary" onClick={() => void ops.openQuickPaste()}>
            Open Quick-Paste HUD ({glyphs.history})
          </button>
          <button type="button" className="btn" onClick={() => void ops.testAiCopy()}>
            Test: Copy ChatGPT Reply → Auto-Rehydrate
          </button>
          <button type="button" className="btn btn--danger" onClick={() => void ops.clearHistory()}>
            Clear &amp; Zeroize RAM
          </button>
        </div>
        <div className="qv-desktop-checks">
          <label className="qv-desktop-check">
            <input type="checkbox" checked={guard} onChange={() => void ops.setExternalAiGuard(!guard)} />
            <span>Auto-Scrub for External AI (never paste raw PII into ChatGPT/Claude)</span>
          </label>
          <label className="qv-desktop-check">
            <input type="checkbox" checked={rehydrate} onChange={() => void ops.setAutoRehydrate(!rehydrate)} />
            <span>Auto-Rehydrate on AI Copy (copy response → real data already in clipboard for Word)</span>
          </label>
        </div>
        <div className="qv-desktop-history-tools">
          <input
            type="search"
            className="qv-desktop-field"
            aria-label="Search clipboard history"
            placeholder="Search clipboard history, source app, or entity (IBAN, AHV, PERSON)..."
            value={state.historySearch}
            onChange={(event) => ops.set({ historySearch: event.target.value })}
          />
          <div className="qv-desktop-filters" role="group" aria-label="History filter">
            {HISTORY_FILTERS.map((filter) => (
              <button
                key={filter.value}
                type="button"
                className="qv-desktop-preset"
                aria-pressed={state.historyFilter === filter.value}
                onClick={() => ops.set({ historyFilter: filter.value })}
              >
                {filter.label}
              </button>
            ))}
          </div>
        </div>
      </section>

      {entries.length === 0 ? (
        <p className="qv-desktop-card qv-desktop-empty">
          No clipboard entries match this filter yet. Copy text in any app (or click{' '}
          <strong>Test: Copy ChatGPT Reply → Auto-Rehydrate</strong> above) to see dual-track Safe Twin &amp; Real
          Data entries live.
        </p>
      ) : (
        <ul className="qv-desktop-entries">
          {entries.map((entry) => (
            <HistoryCard key={entry.id} entry={entry} workbench={workbench} />
          ))}
        </ul>
      )}
    </div>
  );
}
