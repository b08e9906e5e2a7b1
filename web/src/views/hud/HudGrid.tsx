import type { MouseEvent, Ref } from 'react';
import type { ClipboardHistoryDto } from '../../api/types';
import type { HudTarget } from './hudModel';
import { HudRow } from './HudRow';

/** The grid's element id, named by the search field it pops up from. */
export const GRID_ID = 'quivra-hud-grid';

interface HudGridProps {
  gridRef: Ref<HTMLDivElement>;
  listed: readonly ClipboardHistoryDto[];
  currentId: string | null;
  pure: boolean;
  target: HudTarget;
  register: (id: string, element: HTMLDivElement | null) => void;
  onPointer: (entry: ClipboardHistoryDto, event: MouseEvent) => void;
  onChoose: (entry: ClipboardHistoryDto, shift: boolean) => void;
  onPin: (entry: ClipboardHistoryDto) => void;
}

export function HudGrid({ gridRef, listed, currentId, pure, target, register, onPointer, onChoose, onPin }: HudGridProps) {
  return (
    <div ref={gridRef} id={GRID_ID} role="grid" aria-label="Quivra RAM clipboard history" className="qv-hud-grid">
      {listed.length === 0 ? (
        <div role="row" className="qv-hud-empty">
          <div role="gridcell">No matching clipboard items in volatile RAM.</div>
        </div>
      ) : (
        listed.map((entry) => (
          <HudRow
            key={entry.id}
            entry={entry}
            current={entry.id === currentId}
            pure={pure}
            target={target}
            register={register}
            onPointer={onPointer}
            onChoose={onChoose}
            onPin={onPin}
          />
        ))
      )}
    </div>
  );
}
