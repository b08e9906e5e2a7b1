import { useEffect, useRef, useState } from 'react';

interface StatusPillProps {
  label: string;
  active: boolean;
  warning: boolean;
  disabled: boolean;
  /** What a click does, shown as the pill's tooltip. */
  hint: string;
  onClick: () => void;
}

/**
 * The header's status pill. Its tooltip is drawn by the page rather than by the system: a system
 * tooltip keeps the text it opened with, so after a click it would still offer the action just
 * taken. This one follows the label, and after a click stays hidden until the pointer has moved
 * off the pill.
 */
export function StatusPill({ label, active, warning, disabled, hint, onClick }: StatusPillProps) {
  const [clicked, setClicked] = useState(false);
  const wrap = useRef<HTMLSpanElement>(null);

  // Watched on the document: the pill is disabled while the change is sent, and a disabled
  // button does not report the pointer leaving it.
  useEffect(() => {
    if (!clicked) return;
    const onMove = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !wrap.current?.contains(event.target)) setClicked(false);
    };
    document.addEventListener('pointermove', onMove);
    return () => document.removeEventListener('pointermove', onMove);
  }, [clicked]);

  return (
    <span ref={wrap} className="pure-status-wrap" data-clicked={clicked || undefined}>
      <button
        type="button"
        className="pure-status"
        data-active={active || undefined}
        data-warning={warning || undefined}
        disabled={disabled}
        aria-describedby="pure-status-hint"
        onClick={() => {
          setClicked(true);
          onClick();
        }}
      >
        <span className="pure-scan-dot" aria-hidden="true" />
        {label}
      </button>
      <span id="pure-status-hint" role="tooltip" className="pure-tooltip">
        {hint}
      </span>
    </span>
  );
}
