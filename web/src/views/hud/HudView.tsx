import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { getHudContext, hideQuickPasteHud, hudPasteEntry, togglePinHistory } from '../../api/commands';
import type { ClipboardHistoryDto, HudContext } from '../../api/types';
import { useHostEvents } from '../../api/useHostEvents';
import { isHostPresent } from '../../bridge/host';
import { printKeyLabel } from '../../shared/platform';
import { ThemeToggle } from '../../shared/ThemeToggle';
import { isDarkTheme } from '../../shared/themes';
import { BrandShieldIcon, CheckIcon, ShieldAlertIcon, ShieldCheckIcon } from '../../icons/icons';
import {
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
import type { HudViewProps } from '../viewProps';

const GRID_ID = 'quivra-hud-grid';
const rowId = (id: string) => `hud-row-item-${id}`;
const BLOCKED_MESSAGE = 'Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).';

interface StatusLine {
  text: string;
  error: boolean;
}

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

function HudRow({ entry, current, pure, target, register, onPointer, onChoose, onPin }: HudRowProps) {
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

/** The quick-paste window: find a clipboard entry and arm the clipboard with it for the target. */
export function HudView({ theme, appearance, onToggleTheme }: HudViewProps) {
  const [hostPresent] = useState(isHostPresent);
  const [context, setContext] = useState<HudContext | null>(null);
  const [query, setQuery] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [scrollRequest, setScrollRequest] = useState(0);
  const [status, setStatus] = useState<StatusLine | null>(null);
  const [demoIndex, setDemoIndex] = useState(0);
  const pasting = useRef(false);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const rows = useRef(new Map<string, HTMLDivElement>());
  const search = useRef<HTMLInputElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const contextSeq = useRef(0);
  const mounted = useRef(false);

  const pure = theme === 'pure';
  const target = hudTarget(context, hostPresent, demoIndex);
  const treatment = targetTreatment(target, pure);
  const listed = listedEntries(context?.history ?? [], query);
  const current = currentEntry(listed, selectedId);

  const requestContext = useCallback(() => {
    const seq = ++contextSeq.current;
    getHudContext().then(
      (received) => {
        // An older answer must not replace a newer one.
        if (mounted.current && seq === contextSeq.current) setContext(received);
      },
      () => {
        // Not reported: the view keeps the context it had.
      },
    );
  }, []);

  const focusSearch = () => search.current?.focus();

  useEffect(() => {
    mounted.current = true;
    requestContext();
    search.current?.focus();
    return () => {
      mounted.current = false;
    };
  }, [requestContext]);

  useHostEvents({
    onHistoryUpdated: () => requestContext(),
    onHudOpened: () => {
      setQuery('');
      setSelectedId(null);
      setStatus(null);
      pasting.current = false;
      requestContext();
      requestAnimationFrame(() => search.current?.focus());
    },
  });

  // Keep the current row inside the list, 6 px from its edges, once it has been drawn.
  const currentId = current?.id ?? null;
  useLayoutEffect(() => {
    if (currentId === null) return;
    const frame = requestAnimationFrame(() => {
      const list = grid.current;
      const row = rows.current.get(currentId);
      if (!list || !row) return;
      const listBox = list.getBoundingClientRect();
      const rowBox = row.getBoundingClientRect();
      const rowTop = rowBox.top - listBox.top + list.scrollTop;
      const next = scrollToKeepRow({
        rowTop,
        rowBottom: rowTop + rowBox.height,
        scrollTop: list.scrollTop,
        clientHeight: list.clientHeight,
      });
      if (next !== null) list.scrollTop = next;
    });
    return () => cancelAnimationFrame(frame);
  }, [currentId, scrollRequest]);

  const paste = async (entry: ClipboardHistoryDto, safeTwin: boolean) => {
    if (pasting.current) return;
    if (entry.kind === 'blocked') {
      setStatus({ text: BLOCKED_MESSAGE, error: true });
      return;
    }
    pasting.current = true;
    try {
      const hints = hostPresent ? {} : { target: { identifier: target.identifier, name: target.name }, strict: pure };
      const message = await hudPasteEntry(entry.id, safeTwin, hints);
      setStatus({ text: pure ? `Ready to paste into ${target.name}.` : message, error: false });
    } catch (reason) {
      setStatus({ text: hudErrorText(reason), error: true });
    } finally {
      pasting.current = false;
    }
  };

  const pin = async (entry: ClipboardHistoryDto) => {
    try {
      const history = await togglePinHistory(entry.id);
      setContext((held) => (held ? { ...held, history } : held));
      setSelectedId(entry.id);
      setStatus({ text: 'Updated pinned status in volatile RAM', error: false });
    } catch (reason) {
      setStatus({ text: hudErrorText(reason), error: true });
    }
  };

  const close = () => {
    setStatus({ text: 'HUD closed', error: false });
    hideQuickPasteHud().catch(() => {});
  };

  const move = (step: number) => {
    if (listed.length === 0) return;
    const at = current ? listed.indexOf(current) : 0;
    const next = listed[(at + step + listed.length) % listed.length];
    if (next) setSelectedId(next.id);
    setScrollRequest((count) => count + 1);
  };

  // One handler for the whole window, so the keys work while the search field has the focus.
  const onKey = useRef<(event: KeyboardEvent) => void>(() => {});
  onKey.current = (event: KeyboardEvent) => {
    if (event.isComposing || event.keyCode === 229) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      move(event.key === 'ArrowDown' ? 1 : -1);
    } else if (event.key === 'Enter') {
      if (!current || (event.target instanceof Element && event.target.closest('button'))) return;
      event.preventDefault();
      void paste(current, event.shiftKey);
    } else if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'p') {
      // Printing the window is never wanted here.
      event.preventDefault();
      if (current) void pin(current);
    }
  };
  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKey.current(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);

  const onPointer = (entry: ClipboardHistoryDto, event: MouseEvent) => {
    const last = pointer.current;
    if (last && last.x === event.clientX && last.y === event.clientY) return;
    pointer.current = { x: event.clientX, y: event.clientY };
    setSelectedId(entry.id);
  };

  const register = useCallback((id: string, element: HTMLDivElement | null) => {
    if (element) rows.current.set(id, element);
    else rows.current.delete(id);
  }, []);

  return (
    <div className="qv-hud-shell" data-pure={pure}>
      <header className="qv-hud-header">
        <div className="qv-hud-header__left">
          <BrandShieldIcon size={15} className="qv-hud-brand" />
          <h1 className="qv-hud-title">{pure ? 'Quick Paste' : 'QUIVRA HUD'}</h1>
          <span className="qv-hud-badge qv-hud-target" data-tone={treatment.tone} title={treatment.badge}>
            {treatment.badge}
          </span>
        </div>
        <div className="qv-hud-header__right">
          {!hostPresent && (
            <button
              type="button"
              className="qv-hud-button"
              title="Simulate switching target application"
              onClick={() => {
                setDemoIndex((index) => index + 1);
                setStatus(null);
                focusSearch();
              }}
            >
              Switch App
            </button>
          )}
          <ThemeToggle
            className="qv-hud-button qv-hud-button--icon"
            iconSize={13}
            dark={isDarkTheme(theme, appearance)}
            onToggle={() => {
              onToggleTheme();
              focusSearch();
            }}
          />
          <button type="button" className="qv-hud-button" aria-label="Esc — Close Quick-Paste HUD" onClick={close}>
            Esc
          </button>
        </div>
      </header>

      <main className="qv-hud-main">
        <div className="qv-hud-search">
          <input
            ref={search}
            type="text"
            className="qv-hud-search__field"
            role="combobox"
            aria-label="Filter Quivra clipboard history"
            aria-controls={GRID_ID}
            aria-haspopup="grid"
            aria-expanded="true"
            aria-autocomplete="list"
            aria-activedescendant={current ? rowId(current.id) : undefined}
            placeholder={
              pure ? 'Search clipboard history…' : 'Filter RAM clipboard history, source app, or entity (IBAN, AHV, PERSON)...'
            }
            autoComplete="off"
            spellCheck={false}
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setSelectedId(null);
            }}
          />
          <span className="qv-hud-search__count mono">{listed.length} items</span>
        </div>

        {/* Kept while empty: a live region that appears with its text may not be announced. */}
        <p className="qv-hud-status" data-error={status?.error} role="status">
          {status && (status.error ? <ShieldAlertIcon size={13} /> : <CheckIcon size={13} />)}
          {status && <span className="qv-hud-status__text">{status.text}</span>}
        </p>

        <div ref={grid} id={GRID_ID} role="grid" aria-label="Quivra RAM clipboard history" className="qv-hud-grid">
          {listed.length === 0 ? (
            <div role="row" className="qv-hud-empty">
              <div role="gridcell">No matching clipboard items in volatile RAM.</div>
            </div>
          ) : (
            listed.map((entry) => (
              <HudRow
                key={entry.id}
                entry={entry}
                current={entry.id === current?.id}
                pure={pure}
                target={target}
                register={register}
                onPointer={onPointer}
                onChoose={(chosen, shift) => {
                  setSelectedId(chosen.id);
                  void paste(chosen, shift);
                }}
                onPin={(chosen) => {
                  void pin(chosen);
                  focusSearch();
                }}
              />
            ))
          )}
        </div>
      </main>

      <footer className="qv-hud-footer">
        <span className="qv-hud-keys">
          <kbd className="kbd">↑↓</kbd> Move <kbd className="kbd">↩</kbd> Smart Paste <kbd className="kbd">⇧↩</kbd>
          {pure ? ' Clipboard copy' : ' Safe Twin'} <kbd className="kbd">{printKeyLabel(context?.targetApp ?? null)}</kbd>{' '}
          Pin
        </span>
        <span className="qv-hud-footer__ram">
          <ShieldCheckIcon size={12} />
          {pure ? 'Session memory' : 'RAM Only · 0 B Egress'}
        </span>
      </footer>
    </div>
  );
}
