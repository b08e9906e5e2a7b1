import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { getHudContext, hideQuickPasteHud, hudPasteEntry, togglePinHistory } from '../../api/commands';
import type { ClipboardHistoryDto, HudContext } from '../../api/types';
import { useHostEvents } from '../../api/useHostEvents';
import { isHostPresent } from '../../bridge/host';
import { printKeyLabel } from '../../shared/platform';
import { isDarkTheme } from '../../shared/themes';
import { HudFooter } from './HudFooter';
import { HudGrid } from './HudGrid';
import { HudHeader } from './HudHeader';
import { currentEntry, hudErrorText, hudTarget, listedEntries, scrollToKeepRow, targetTreatment } from './hudModel';
import { HudSearch } from './HudSearch';
import { HudStatus, type StatusLine } from './HudStatus';
import type { HudViewProps } from '../viewProps';

const BLOCKED_MESSAGE = 'Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).';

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
      <HudHeader
        pure={pure}
        treatment={treatment}
        canSwitchApp={!hostPresent}
        dark={isDarkTheme(theme, appearance)}
        onSwitchApp={() => {
          setDemoIndex((index) => index + 1);
          setStatus(null);
          focusSearch();
        }}
        onToggleTheme={() => {
          onToggleTheme();
          focusSearch();
        }}
        onClose={close}
      />

      <main className="qv-hud-main">
        <HudSearch
          searchRef={search}
          pure={pure}
          query={query}
          currentId={currentId}
          count={listed.length}
          onQuery={(next) => {
            setQuery(next);
            setSelectedId(null);
          }}
        />

        <HudStatus status={status} />

        <HudGrid
          gridRef={grid}
          listed={listed}
          currentId={currentId}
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
      </main>

      <HudFooter pure={pure} pinKey={printKeyLabel(context?.targetApp ?? null)} />
    </div>
  );
}
