import { useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../../api/commands';
import { CheckIcon, CopyIcon, ShieldAlertIcon, ShieldCheckIcon } from '../../icons/icons';
import type { ScanResult } from '../../workbench/workbenchState';
import { copyLabels, elapsedText, isBlank, markPlaceholders, protectPatch, UNREDACT_PATCH } from './pureModel';
import type { ShieldPanelProps } from './pureProps';
import { useScanTiming } from './useScanTiming';

interface ShieldOutputPaneProps extends ShieldPanelProps {
  result: ScanResult | null;
  modeOff: boolean;
}

/** The protected (or unredacted) copy, its mode switch and the copy button. */
export function ShieldOutputPane({ workbench, adapters, flags, remembered, result, modeOff }: ShieldOutputPaneProps) {
  const { state } = workbench;
  const { status } = state;
  const { barShown, elapsedMs } = useScanTiming(flags.scanVisible);

  // A copy counts only for the result it was made from.
  const [copied, setCopied] = useState(false);
  const generation = useRef(0);
  useEffect(() => {
    generation.current += 1;
    setCopied(false);
  }, [result]);

  const placeholders = useMemo(() => new Set(result?.spans.map((span) => span.placeholder) ?? []), [result]);

  const copy = () => {
    if (!flags.canCopy || !result) return;
    const noted = generation.current;
    void adapters.act(async () => {
      await api.copyTextLocal(result.sanitizedText);
      if (generation.current === noted) setCopied(true);
    });
  };

  const labels = copyLabels(flags, barShown, copied);
  const elapsed = elapsedText(elapsedMs);

  let output;
  if (flags.outputBlocked) {
    output = state.scanError ?? result?.blockReason ?? 'Start a fresh vault to continue.';
  } else if (result) {
    output = markPlaceholders(result.sanitizedText, placeholders).map((part, index) =>
      part.marked ? <mark key={index}>{part.text}</mark> : <span key={index}>{part.text}</span>,
    );
  } else if (barShown) {
    output = (
      <span className="pure-skeleton" aria-hidden="true">
        {[92, 84, 68].map((width) => (
          <span key={width} style={{ width: `${width}%` }} />
        ))}
      </span>
    );
  } else if (!isBlank(state.editorText)) {
    output = 'Scanning locally…';
  } else {
    output = 'Your output appears here.';
  }

  return (
    <div
      className="pure-pane pure-output"
      data-warning={flags.outputUnredacted || flags.outputBlocked || undefined}
      data-scanning={barShown || undefined}
    >
      {barShown && (
        <div
          className="pure-scan-bar"
          role="progressbar"
          aria-label={state.stageLabel ?? 'Scanning locally'}
        >
          <span className="pure-scan-bar-beam" />
        </div>
      )}
      <div className="pure-pane-title pure-pane-title--split">
        <h2 className="pure-pane-heading">
          {flags.outputBlocked ? (
            <>
              <ShieldAlertIcon className="pure-glyph" /> Output blocked
            </>
          ) : flags.outputUnredacted ? (
            <>
              <ShieldAlertIcon className="pure-glyph" /> Unredacted copy
            </>
          ) : (
            <>
              <ShieldCheckIcon className="pure-glyph" /> Protected copy
            </>
          )}
        </h2>
        <div className="pure-mode-switch" role="group" aria-label="Output protection mode">
          <button
            type="button"
            className="pure-mode-btn"
            data-mode="protected"
            aria-pressed={!flags.unredacted && status?.policyMode !== 'fail_closed'}
            disabled={modeOff}
            onClick={() => status && void adapters.act(() => adapters.patch(protectPatch(status, remembered)))}
          >
            Protected
          </button>
          <button
            type="button"
            className="pure-mode-btn"
            data-mode="unredacted"
            aria-pressed={flags.unredacted}
            disabled={modeOff}
            onClick={() => void adapters.act(() => adapters.patch(UNREDACT_PATCH))}
          >
            Unredacted
          </button>
        </div>
      </div>
      <div
        className="pure-text"
        role="region"
        aria-label="Output"
        aria-busy={flags.scanVisible}
        data-scanning={barShown || undefined}
      >
        {output}
      </div>
      <div className="pure-copy-row">
        {barShown ? (
          <span className="pure-scan-pill" role="status" aria-live="polite">
            <span className="pure-scan-dot" />
            <span className="pure-scan-label">{state.stageLabel ?? 'Scanning locally…'}</span>
            {elapsed && <span className="pure-scan-elapsed">{elapsed}</span>}
          </span>
        ) : (
          labels.note && <span className="pure-muted">{labels.note}</span>
        )}
        <button
          type="button"
          className={flags.outputUnredacted ? 'pure-warn-button' : 'pure-primary'}
          disabled={!flags.canCopy}
          onClick={copy}
        >
          {barShown ? (
            <span className="pure-btn-spinner" aria-hidden="true" />
          ) : copied ? (
            <CheckIcon size={15} />
          ) : (
            <CopyIcon size={15} />
          )}
          {labels.label}
        </button>
      </div>
    </div>
  );
}
