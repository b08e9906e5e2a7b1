import { useId, useRef, type DragEvent } from 'react';
import { CheckIcon, CopyIcon, ShieldAlertIcon } from '../../icons/icons';
import { KpiTiles } from '../../shared/KpiTiles';
import { SAMPLE_PRESETS } from '../../shared/samplePresets';
import {
  SPAN_CHIP_LIMIT,
  currentTrace,
  formatDuration,
  operatingModeTile,
  outputMode,
  safeCopyMessage,
} from './desktopModel';
import type { LayoutProps } from './layoutProps';
import { TierPanel } from './TierPanel';

const FILE_TYPES = '.txt,.env,.json,.yaml,.yml,.csv,.md,.log';

function KeyFigures({ workbench }: LayoutProps) {
  const { status, scanResult } = workbench.state;
  const trace = currentTrace(status, scanResult);
  const latency = trace?.totalElapsedUs ?? scanResult?.elapsedUs ?? 0;
  const tiles = [
    { label: 'Total Pipeline Latency', value: formatDuration(latency) },
    { label: 'Spans Scrubbed', value: `${scanResult?.spans.length ?? 0} tokens` },
    { label: 'Public Statutes Kept', value: `${scanResult?.keptStatutes.length ?? 0} kept` },
    { label: 'Operating Mode', value: operatingModeTile(status?.operatingMode) },
  ];
  return <KpiTiles className="qv-desktop-tiles" tiles={tiles} />;
}

function InputCard({ workbench }: LayoutProps) {
  const { state, ops } = workbench;
  const picker = useRef<HTMLInputElement>(null);
  const gazetteerId = useId();
  const generalise = state.status?.enableGeneralise ?? true;
  return (
    <section className="qv-desktop-card qv-desktop-input" aria-label="Input">
      <div className="qv-desktop-input__row">
        <div className="qv-desktop-presets" role="group" aria-label="Sample texts">
          {SAMPLE_PRESETS.map((preset) => (
            <button
              key={preset.id}
              type="button"
              className="qv-desktop-preset"
              aria-pressed={state.selectedPreset === preset.id && state.fileName === null}
              onClick={() => void ops.loadSample(preset.id)}
            >
              {preset.label}
            </button>
          ))}
        </div>
        <button type="button" className="btn" onClick={() => picker.current?.click()}>
          Open File (.env / .txt / .json)
        </button>
        <input
          ref={picker}
          type="file"
          accept={FILE_TYPES}
          hidden
          onChange={(event) => {
            const file = event.target.files?.[0];
            // Reset, so choosing the same file again still reports a change.
            event.target.value = '';
            if (file) void ops.openFile(file);
          }}
        />
      </div>
      <div className="qv-desktop-input__row">
        <label className="qv-desktop-check">
          <input type="checkbox" checked={generalise} onChange={() => void ops.setGeneralise(!generalise)} />
          <span>L5 Quasi-ID Bands (CHF / Quarter)</span>
        </label>
        <form
          className="qv-desktop-gazetteer"
          onSubmit={(event) => {
            event.preventDefault();
            void ops.applyGazetteer();
          }}
        >
          <label htmlFor={gazetteerId} className="eyebrow">
            L3 CLIENT / MATTER GAZETTEER
          </label>
          <input
            id={gazetteerId}
            className="qv-desktop-field"
            value={state.gazetteerField}
            placeholder="Client names, mandate numbers, codenames..."
            onChange={(event) => ops.set({ gazetteerField: event.target.value })}
          />
          <button type="submit" className="btn">
            Apply Gazetteer
          </button>
        </form>
      </div>
    </section>
  );
}

function Panes({ workbench }: LayoutProps) {
  const { state, ops, hostPresent } = workbench;
  const { scanResult: result } = state;
  const mode = outputMode(state.status, result);
  const copied = state.copiedKey === 'safe-copy';
  const onDragOver = (event: DragEvent) => {
    if (event.dataTransfer.types.includes('Files')) event.preventDefault();
  };
  const onDrop = (event: DragEvent) => {
    const file = event.dataTransfer.files[0];
    if (!file) return;
    event.preventDefault();
    void ops.openFile(file);
  };
  let copyLabel = mode.unredacted ? 'Copy Unredacted Text' : 'Copy Safe Text';
  if (copied) copyLabel = 'Copied';

  return (
    <div className="qv-split qv-desktop-panes">
      {/* eslint-disable-next-line jsx-a11y/no-static-element-interactions -- a drop target only; "Open File" is the keyboard path */}
      <div className="qv-desktop-card qv-desktop-pane" onDragOver={onDragOver} onDrop={onDrop}>
        <div className="qv-desktop-pane__head">
          <h2 className="eyebrow">
            {state.fileName ? `RAW FILE · ${state.fileName}` : '01 · RAW INPUT (STAYS ON WORKSTATION)'}
          </h2>
          <button type="button" className="btn btn--ghost" onClick={() => void ops.rescan()}>
            Re-scan
          </button>
        </div>
        <textarea
          className="raw-editor"
          aria-label="Raw clipboard text"
          spellCheck={false}
          value={state.editorText}
          onChange={(event) => ops.editText(event.target.value)}
        />
      </div>

      {/* eslint-disable-next-line jsx-a11y/no-static-element-interactions -- a drop target only; "Open File" is the keyboard path */}
      <div className="qv-desktop-card qv-desktop-pane" onDragOver={onDragOver} onDrop={onDrop}>
        <div className="qv-desktop-pane__head">
          <h2 className="eyebrow" data-tone={mode.caption.tone ?? undefined}>
            {mode.caption.text}
          </h2>
          <button
            type="button"
            className="btn btn--primary"
            disabled={!result || result.blocked}
            onClick={() =>
              result && void ops.copyWithFeedback(result.sanitizedText, 'safe-copy', safeCopyMessage(mode, hostPresent))
            }
          >
            {copied ? <CheckIcon size={15} /> : <CopyIcon size={15} />}
            {copyLabel}
          </button>
        </div>
        {result?.blocked ? (
          <div className="qv-desktop-blocked">
            <ShieldAlertIcon size={22} />
            <p className="qv-desktop-blocked__title">External AI Paste Refused</p>
            <p className="qv-desktop-blocked__reason">{result.blockReason}</p>
            <p className="qv-desktop-blocked__hint">
              Work unredacted inside sovereign VESKA Local Chat (0 ms passthrough) or switch mode to Pseudonymise.
            </p>
          </div>
        ) : (
          <pre className="qv-desktop-output">
            {result?.sanitizedText ?? ''}
          </pre>
        )}
        {result && result.spans.length > 0 && (
          <div className="qv-desktop-chips">
            {result.spans.slice(0, SPAN_CHIP_LIMIT).map((span, index) => (
              <span
                key={`${index}-${span.placeholder}`}
                className="tape-chip"
                title={`${span.layer} · ${span.validator}`}
              >
                {span.placeholder} · {span.layer}
              </span>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

// The editor and its result come first, so both are in view when the section opens, also in a
// small window; the figures and the tier panel that explain the result follow.
export function ShieldSection(props: LayoutProps) {
  return (
    <div className="qv-desktop-section">
      <Panes {...props} />
      <InputCard {...props} />
      <KeyFigures {...props} />
      <TierPanel {...props} />
    </div>
  );
}
