import { useState } from 'react';
import * as api from '../../api/commands';
import { historyMatches } from './pureModel';
import type { PurePanelProps } from './pureProps';

const clockTime = (seconds: number) =>
  new Date(seconds * 1000).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });

export function HistoryPanel({ workbench, adapters }: PurePanelProps) {
  const { history } = workbench.state;
  const { ops } = workbench;
  const [search, setSearch] = useState('');
  const [pinnedOnly, setPinnedOnly] = useState(false);
  const listed = history.filter((entry) => historyMatches(entry, search, pinnedOnly));

  const thenRefresh = (command: () => Promise<unknown>) =>
    void adapters.act(async () => {
      await command();
      await ops.refresh();
    });
  const copy = (id: string, safeTwin: boolean, notice: string) =>
    void adapters.act(async () => {
      await api.copyHistoryEntry(id, safeTwin);
      adapters.notify(notice);
    });

  return (
    <section className="pure-sheet" aria-label="History">
      <div className="pure-section-head">
        <input
          type="search"
          className="pure-field"
          aria-label="Search history"
          placeholder="Search history"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <div className="pure-actions">
          <button type="button" aria-pressed={pinnedOnly} onClick={() => setPinnedOnly(!pinnedOnly)}>
            Pinned
          </button>
          <button type="button" onClick={() => void adapters.act(() => api.openQuickPasteHud())}>
            Quick Paste
          </button>
          {history.length > 0 && (
            <button type="button" onClick={() => thenRefresh(api.clearClipboardHistory)}>
              Clear history
            </button>
          )}
        </div>
      </div>
      {listed.length === 0 && (
        <p className="pure-empty">{history.length > 0 ? 'No matching clips.' : 'No clips in this session.'}</p>
      )}
      {listed.map((entry) => (
        <article key={entry.id} className="pure-history-item" data-kind={entry.kind}>
          <div className="pure-section-head">
            <h2>{entry.sourceApp}</h2>
            <span className="pure-muted">{clockTime(entry.timestampSec)}</span>
          </div>
          <p className="pure-wrap">{entry.safeTwin}</p>
          <div className="pure-actions">
            <button type="button" onClick={() => thenRefresh(() => api.togglePinHistory(entry.id))}>
              {entry.pinned ? 'Unpin' : 'Pin'}
            </button>
            {entry.kind !== 'blocked' && (
              <button type="button" onClick={() => copy(entry.id, true, 'Copied to clipboard.')}>
                {entry.kind === 'scrubbed' ? 'Copy protected text' : 'Copy text'}
              </button>
            )}
            {entry.kind !== 'blocked' && entry.hasDistinctReal && (
              <button type="button" onClick={() => copy(entry.id, false, 'Original copied to clipboard.')}>
                Copy original
              </button>
            )}
            <button type="button" onClick={() => thenRefresh(() => api.deleteHistoryEntry(entry.id))}>
              Delete
            </button>
          </div>
        </article>
      ))}
    </section>
  );
}
