import { useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import * as api from '../../api/commands';
import { CheckIcon, CopyIcon, ShieldAlertIcon, ShieldCheckIcon } from '../../icons/icons';
import { SAMPLE_PRESETS } from '../../shared/samplePresets';
import { EnginesPanel } from './EnginesPanel';
import {
  allTiersPatch,
  copyLabels,
  elapsedText,
  glinerHint,
  isBlank,
  markPlaceholders,
  metricText,
  protectPatch,
  tierDegradation,
  tierPatch,
  TIERS,
  UNREDACT_PATCH,
} from './pureModel';
import type { ShieldPanelProps } from './pureProps';
import { useScanTiming } from './useScanTiming';

const FILE_TYPES = '.txt,.env,.json,.yaml,.yml,.csv,.md,.log';

export function ShieldPanel(props: ShieldPanelProps) {
  const { workbench, adapters, flags, remembered } = props;
  const { state } = workbench;
  const { status, engines } = state;
  const result = isBlank(state.editorText) ? null : state.scanResult;
  const { barShown, elapsedMs } = useScanTiming(flags.scanVisible);
  const fileInput = useRef<HTMLInputElement>(null);

  // A copy counts only for the result it was made from.
  const [copied, setCopied] = useState(false);
  const generation = useRef(0);
  useEffect(() => {
    generation.current += 1;
    setCopied(false);
  }, [result]);

  const placeholders = useMemo(() => new Set(result?.spans.map((span) => span.placeholder) ?? []), [result]);
  const shredded = !!status?.vaultShredded;
  const inputsOff = !status || state.savingSettings || shredded;
  const modeOff = inputsOff;

  const copy = () => {
    if (!flags.canCopy || !result) return;
    const noted = generation.current;
    void adapters.act(async () => {
      await api.copyTextLocal(result.sanitizedText);
      if (generation.current === noted) setCopied(true);
    });
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) void adapters.file(file);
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

  const gliner = status ? glinerHint(status, engines?.gliner2) : null;
  const onGliner = () => {
    props.onShowEngines();
    const unit = engines?.gliner2;
    if (unit?.installed && !unit.running && unit.phase !== 'starting' && unit.phase !== 'installing') {
      void adapters.act(() => workbench.ops.startEngine('gliner2'));
    }
  };

  return (
    <>
      {/* Dropping is a pointer shortcut; "Open file" is the keyboard path to the same action. */}
      {/* eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions */}
      <section
        className="pure-workspace"
        aria-label="Text workspace"
        onDragOver={(event) => event.preventDefault()}
        onDrop={onDrop}
      >
        <div className="pure-pane">
          <div className="pure-pane-title">
            <label htmlFor="pure-editor">Original</label>
          </div>
          <textarea
            id="pure-editor"
            className="pure-editor"
            placeholder="Paste or type your text here…"
            spellCheck={false}
            value={state.editorText}
            disabled={!status || shredded}
            onChange={(event) => adapters.edit(event.target.value)}
          />
          <div className="pure-pane-tools">
            <select
              aria-label="Load a sample"
              value=""
              disabled={inputsOff}
              onChange={(event) => void adapters.sample(event.target.value)}
            >
              <option value="" disabled>
                Samples
              </option>
              {SAMPLE_PRESETS.map((preset) => (
                <option key={preset.id} value={preset.id}>
                  {preset.label}
                </option>
              ))}
            </select>
            <button type="button" disabled={inputsOff} onClick={() => fileInput.current?.click()}>
              Open file
            </button>
            <input
              ref={fileInput}
              type="file"
              hidden
              accept={FILE_TYPES}
              onChange={(event) => {
                const file = event.target.files?.[0];
                event.target.value = '';
                if (file) void adapters.file(file);
              }}
            />
            {state.fileName && <span className="pure-muted">{state.fileName}</span>}
          </div>
        </div>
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
      </section>

      <div className="pure-strip">
        <span className="pure-muted">Protection</span>
        <div className="pure-tier-group">
          {TIERS.map((tier) => {
            const degraded = status ? tierDegradation(status, tier.key) : null;
            return (
              <button
                key={tier.key}
                type="button"
                className="pure-tier"
                aria-pressed={!!status?.tiers[tier.key]}
                disabled={!status || state.savingSettings}
                data-degraded={degraded ? true : undefined}
                title={degraded?.tooltip}
                onClick={() => status && void adapters.act(() => adapters.patch(tierPatch(status, tier.key)))}
              >
                <span className="pure-scan-dot" aria-hidden="true" />
                Tier {tier.n} <span>{degraded?.label ?? tier.label}</span>
              </button>
            );
          })}
        </div>
        {result && <span className="pure-metric">{metricText(result)}</span>}
        <div className="pure-strip-options">
          {gliner && (
            <button type="button" className="pure-engine-hint" onClick={onGliner}>
              {gliner}
            </button>
          )}
          <button
            type="button"
            disabled={!status || state.savingSettings}
            onClick={() => status && void adapters.act(() => adapters.patch(allTiersPatch(status)))}
          >
            {flags.allOff ? 'Enable All' : 'All Off'}
          </button>
          <button type="button" aria-expanded={props.enginesOpen} aria-controls={props.enginesOpen ? 'pure-engines' : undefined} onClick={props.onToggleEngines}>
            Engines <span className="pure-chevron" aria-hidden="true" />
          </button>
        </div>
      </div>
      {props.enginesOpen && <EnginesPanel {...props} />}
    </>
  );
}

