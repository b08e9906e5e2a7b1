import { useId, type ReactNode } from 'react';
import type { EngineId, EngineUnitStatus, TierRunTelemetry } from '../../api/types';
import type { WorkbenchCore } from '../../workbench/workbenchCore';
import {
  anyTierOn,
  currentTrace,
  engineControl,
  lastScanLine,
  tier3BackendOptions,
  tierSwitches,
  traceBlock,
} from './desktopModel';
import type { LayoutProps } from './layoutProps';
import { ToneBadge } from './ToneBadge';

function TraceBlockView({ telemetry, fallback }: { telemetry: TierRunTelemetry | undefined; fallback: string }) {
  const block = traceBlock(telemetry, fallback);
  return (
    <div className="qv-desktop-trace">
      <div className="qv-desktop-trace__top">
        <ToneBadge tone={block.badge.tone}>{block.badge.label}</ToneBadge>
        {block.scrubbed && <span className="qv-desktop-trace__count mono">{block.scrubbed}</span>}
      </div>
      <p className="qv-desktop-trace__detail">{block.detail}</p>
      {block.note && <p className="qv-desktop-trace__note">{block.note}</p>}
      {block.chips.length > 0 ? (
        <div className="qv-desktop-chips">
          {block.chips.map((chip, index) => (
            <span key={`${index}-${chip}`} className="tape-chip tape-chip--peek" title={chip}>
              {chip}
            </span>
          ))}
          {block.more && <span className="qv-desktop-trace__more mono">{block.more}</span>}
        </div>
      ) : (
        <p className="qv-desktop-trace__empty">{block.empty}</p>
      )}
    </div>
  );
}

interface EngineControlViewProps {
  id: EngineId;
  unit: EngineUnitStatus | undefined;
  installLabel: string;
  ops: WorkbenchCore;
  /** The text of this engine's last refused command. */
  failure?: string;
}

function EngineControlView(props: EngineControlViewProps) {
  return (
    <>
      <EngineControls {...props} />
      {props.failure && <p className="qv-desktop-engine__error">{props.failure}</p>}
    </>
  );
}

function EngineControls({ id, unit, installLabel, ops }: EngineControlViewProps) {
  const control = engineControl(unit, installLabel, id === 'ollama_lfm3');
  switch (control.kind) {
    case 'none':
      return null;
    case 'busy':
      return (
        <div className="qv-desktop-engine">
          <div
            className="qv-desktop-progress"
            role="progressbar"
            aria-label={installLabel}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={control.widthPct}
          >
            <span className="qv-desktop-progress__fill" style={{ width: `${control.widthPct}%` }} />
          </div>
          <p className="qv-desktop-engine__line mono">{control.line}</p>
        </div>
      );
    case 'error':
      return (
        <div className="qv-desktop-engine">
          <p className="qv-desktop-engine__error">{control.text}</p>
          <button type="button" className="btn" onClick={() => void ops.installEngine(id)}>
            {control.retryLabel}
          </button>
        </div>
      );
    case 'install':
      return (
        <div className="qv-desktop-engine">
          <button type="button" className="btn" onClick={() => void ops.installEngine(id)}>
            {control.label}
          </button>
        </div>
      );
    case 'installed':
      return (
        <div className="qv-desktop-engine qv-desktop-engine--row">
          <button type="button" className="btn btn--primary" onClick={() => void ops.startEngine(id)}>
            Start Offline (0 B Egress)
          </button>
          <button type="button" className="btn btn--ghost" onClick={() => void ops.uninstallEngine(id)}>
            Uninstall
          </button>
        </div>
      );
    case 'managed':
      return (
        <div className="qv-desktop-engine qv-desktop-engine--row">
          <span className="qv-desktop-engine__live mono">Managed Local · :{control.port}</span>
          <button type="button" className="btn btn--ghost" onClick={() => void ops.stopEngine(id)}>
            Stop
          </button>
        </div>
      );
    case 'daemon':
      return (
        <div className="qv-desktop-engine">
          <span className="qv-desktop-engine__live mono">Local daemon detected on 127.0.0.1:{control.port}</span>
        </div>
      );
  }
}

interface TierCardProps {
  title: string;
  on: boolean;
  onToggle: () => void;
  line: ReactNode;
  children: ReactNode;
}

function TierCard({ title, on, onToggle, line, children }: TierCardProps) {
  const titleId = useId();
  const buttonId = useId();
  return (
    <article className="qv-desktop-tier" data-on={on} aria-labelledby={titleId}>
      <div className="qv-desktop-tier__head">
        <h3 id={titleId} className="qv-desktop-tier__title">
          {title}
        </h3>
        <button
          id={buttonId}
          type="button"
          className="qv-desktop-switch"
          aria-pressed={on}
          aria-labelledby={`${titleId} ${buttonId}`}
          onClick={onToggle}
        >
          {on ? 'ON' : 'OFF'}
        </button>
      </div>
      <div className="qv-desktop-tier__line">{line}</div>
      {children}
    </article>
  );
}

export function TierPanel({ workbench }: LayoutProps) {
  const { state, ops } = workbench;
  const { status, engines } = state;
  const trace = currentTrace(status, state.scanResult);
  const switches = tierSwitches(status);
  const tierStatus = status?.tierStatus;
  const backend = status?.tiers.tier3Backend || 'auto';
  const ollamaModels = tierStatus?.tier3OllamaModels ?? [];
  const offerModels =
    (tierStatus?.tier3OllamaLive ?? false) && ollamaModels.length > 0 && (backend === 'ollama' || backend === 'auto');
  const ollamaEngine = backend === 'ollama' && (tierStatus?.tier3OllamaLive ?? false);
  const failureOf = (id: EngineId) => (state.engineFailure?.id === id ? state.engineFailure.text : undefined);

  return (
    <section className="qv-desktop-card qv-desktop-tiers" aria-labelledby="qv-desktop-tiers-title">
      <div className="qv-desktop-card__head">
        <div>
          <h2 id="qv-desktop-tiers-title" className="eyebrow">
            LOCAL PII DETECTION TIERS · LIVE EXECUTION TRACE (0 B CLOUD EGRESS)
          </h2>
          <p className="qv-desktop-card__sub mono">{lastScanLine(trace)}</p>
        </div>
        <div className="qv-desktop-actions">
          {anyTierOn(switches) ? (
            <button type="button" className="btn" onClick={() => void ops.setAllTiers(false)}>
              Disable All Tiers
            </button>
          ) : (
            <button type="button" className="btn btn--primary" onClick={() => void ops.setAllTiers(true)}>
              Enable All Tiers
            </button>
          )}
          <button type="button" className="btn btn--ghost" onClick={() => void ops.reprobeEngines()}>
            Re-probe Local Engines
          </button>
        </div>
      </div>

      <div className="qv-desktop-tier-grid">
        <TierCard
          title="Tier 1 · Prime Deterministic Core"
          on={switches.tier1PrimeEnabled}
          onToggle={() => void ops.setTier1(!switches.tier1PrimeEnabled)}
          line="MOD-97 IBAN · EAN-13 AHV-13 · BFS UID · Luhn · PEM/API Secrets · BGE/Art. Kept"
        >
          <TraceBlockView telemetry={trace?.tier1} fallback="Ready · quivra-core L1–L7 deterministic engine" />
        </TierCard>

        <TierCard
          title="Tier 2 · GLiNER2 / Local NER"
          on={switches.tier2GlinerEnabled}
          onToggle={() => void ops.setTier2(!switches.tier2GlinerEnabled)}
          line={tierStatus?.tier2ActiveLabel || 'Built-In Multilingual NER (Addresses · Orgs · Names · Dossiers)'}
        >
          <TraceBlockView
            telemetry={trace?.tier2}
            fallback={
              switches.tier2GlinerEnabled ? 'Ready · GLiNER2 (:8192) or Built-In Multilingual NER' : 'Disabled by user'
            }
          />
          <EngineControlView
            id="gliner2"
            failure={failureOf('gliner2')}
            unit={engines?.gliner2}
            installLabel="1-Click Install GLiNER2-PII (~420 MB)"
            ops={ops}
          />
        </TierCard>

        <TierCard
          title="Tier 3 · Local LLM (LFM3 / Gemma 4)"
          on={switches.tier3LlmEnabled}
          onToggle={() => void ops.setTier3(!switches.tier3LlmEnabled)}
          line={
            <div className="qv-desktop-tier__selects">
              <select
                aria-label="Tier 3 Local LLM Backend"
                value={backend}
                onChange={(event) => void ops.setTier3Backend(event.target.value)}
              >
                {tier3BackendOptions(tierStatus).map((option) => (
                  <option key={option.value} value={option.value}>
                    {option.label}
                  </option>
                ))}
              </select>
              {offerModels && (
                <select
                  aria-label="Local Ollama Model"
                  value={status?.tiers.tier3OllamaModel ?? ''}
                  onChange={(event) => void ops.setOllamaModel(event.target.value)}
                >
                  <option value="">Auto ({ollamaModels[0]})</option>
                  {ollamaModels.map((model) => (
                    <option key={model} value={model}>
                      {model}
                    </option>
                  ))}
                </select>
              )}
            </div>
          }
        >
          <TraceBlockView
            telemetry={trace?.tier3}
            fallback={tierStatus?.tier3ActiveLabel || 'Disabled (opt-in semantic audit)'}
          />
          {ollamaEngine ? (
            <EngineControlView
              id="ollama_lfm3"
              failure={failureOf('ollama_lfm3')}
              unit={engines?.ollamaLfm3}
              installLabel="1-Click Pull lfm3 in Ollama (~1.1 GB)"
              ops={ops}
            />
          ) : (
            <EngineControlView
              id="lfm3_mlx"
              failure={failureOf('lfm3_mlx')}
              unit={engines?.lfm3Mlx}
              installLabel="1-Click Install LFM3-1.7B MLX (~0.97 GB)"
              ops={ops}
            />
          )}
        </TierCard>
      </div>
    </section>
  );
}
