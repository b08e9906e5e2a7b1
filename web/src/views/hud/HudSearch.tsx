import type { Ref } from 'react';
import { GRID_ID } from './HudGrid';
import { rowId } from './HudRow';

interface HudSearchProps {
  searchRef: Ref<HTMLInputElement>;
  pure: boolean;
  query: string;
  currentId: string | null;
  count: number;
  onQuery: (query: string) => void;
}

export function HudSearch({ searchRef, pure, query, currentId, count, onQuery }: HudSearchProps) {
  return (
    <div className="qv-hud-search">
      <input
        ref={searchRef}
        type="text"
        className="qv-hud-search__field"
        role="combobox"
        aria-label="Filter Quivra clipboard history"
        aria-controls={GRID_ID}
        aria-haspopup="grid"
        aria-expanded="true"
        aria-autocomplete="list"
        aria-activedescendant={currentId !== null ? rowId(currentId) : undefined}
        placeholder={
          pure ? 'Search clipboard history…' : 'Filter RAM clipboard history, source app, or entity (IBAN, AHV, PERSON)...'
        }
        autoComplete="off"
        spellCheck={false}
        value={query}
        onChange={(event) => onQuery(event.target.value)}
      />
      <span className="qv-hud-search__count mono">{count} items</span>
    </div>
  );
}
