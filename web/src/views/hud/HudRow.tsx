import type { MouseEvent } from 'react';
import type { ClipboardHistoryDto } from '../../api/types';
import { kindBadge, kindChips, rowAction, type HudTarget } from './hudModel';

/** The row's element id, named by the search field as its active descendant. */
export const rowId = (id: string) => `hud-row-item-${id}`;

interface HudRowProps {
  entry: ClipboardHistoryDto;
  current: boolean;
  pure: boolean;
  target: HudTarget;
  register: (id: string, element: HTMLDivElement | null) => void;
  onPointer: (entry: ClipboardHistoryDto, event: MouseEvent) => void;
  onChoose: (entry: ClipboardHistoryDto, shift: boolean) => void;
  onPin: (entry: ClipboardHistoryDto) => void;
}

export function HudRow({ entry, current, pure, target, register, onPointer, onChoose, onPin }: HudRowProps) {
  const blocked = entry.kind === 'blocked';
  const badge = kindBadge(entry.kind, pure);
  const action = current ? rowAction(entry, target, pure) : null;
  return (
    // The keyboard reaches rows through the search field (arrows, Enter), as a combobox's popup.
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events
    <div
      ref={(element) => register(entry.id, element)}
      id={rowId(entry.id)}
      role="row"
      className="qv-hud-row"
      aria-selected={current}
      aria-disabled={blocked || undefined}
      tabIndex={-1}
      data-kind={entry.kind}
      // The focus stays in the search field, where the keys act.
      onMouseDown={(event) => event.preventDefault()}
      onMouseMove={(event) => onPointer(entry, event)}
      onClick={(event) => onChoose(entry, event.shiftKey)}
    >
      <div role="gridcell" className="qv-hud-row__main">
        <div className="qv-hud-row__meta">
          <span className="qv-hud-badge" data-tone={badge.tone}>
            {badge.label}
          </span>
          <span className="qv-hud-row__app">{entry.sourceApp}</span>
          {entry.pinned && <span className="qv-hud-row__pinned">{pure ? 'Pinned' : 'PINNED'}</span>}
          {!pure &&
            kindChips(entry).map((kind, index) => (
              <span key={`${index}-${kind}`} className="qv-hud-chip mono">
                {kind}
              </span>
            ))}
        </div>
        <p className="qv-hud-row__twin mono">{entry.safeTwin}</p>
      </div>
      <div role="gridcell" className="qv-hud-row__side">
        {!blocked && (
          <button
            type="button"
            className="qv-hud-pin"
            onClick={(event) => {
              event.stopPropagation();
              onPin(entry);
            }}
          >
            {entry.pinned ? 'Unpin' : 'Pin'}
          </button>
        )}
        {action && (
          <span className="qv-hud-row__action mono" data-danger={action.danger}>
            {action.label}
          </span>
        )}
      </div>
    </div>
  );
}
