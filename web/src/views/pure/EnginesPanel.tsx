import type { EngineId, EngineUnitStatus } from '../../api/types';
import { isMacPlatform } from '../../shared/platform';
import { engineButtons, engineRowState, isBusy, TIERS } from './pureModel';
import type { ShieldPanelProps } from './pureProps';

const BACKENDS = [
  { value: 'auto', label: 'Automatic', macOnly: false },
  { value: 'lfm3', label: 'LFM3 MLX (Apple Silicon)', macOnly: true },
  { value: 'gemma4', label: 'Gemma 4', macOnly: false },
  { value: 'ollama', label: 'Ollama', macOnly: false },
];

interface EngineRowProps extends ShieldPanelProps {
  id: EngineId;
  unit: EngineUnitStatus;
  title: string;
  description: string;
}

function EngineRow({ id, unit, title, description, workbench, adapters }: EngineRowProps) {
  const busy = isBusy(unit);
  const { ops } = workbench;
  const buttons = engineButtons(unit, id === 'ollama_lfm3');
  const failure = workbench.state.engineFailure?.id === id ? workbench.state.engineFailure.text : null;
  return (
    <div className="pure-row">
      <div>
        <strong>{title}</strong>
        <p className="pure-muted">{`${description} · ${engineRowState(unit)}`}</p>
        {failure && <p className="pure-alert">{failure}</p>}
      </div>
      <div className="pure-actions">
        {buttons.includes('install') && (
          <button type="button" disabled={busy} onClick={() => void adapters.act(() => ops.installEngine(id))}>
            {busy ? 'Installing…' : 'Install'}
          </button>
        )}
        {buttons.includes('start') && (
          <button type="button" disabled={busy} onClick={() => void adapters.act(() => ops.startEngine(id))}>
            Start
          </button>
        )}
        {buttons.includes('stop') && (
          <button type="button" onClick={() => void adapters.act(() => ops.stopEngine(id))}>
            Stop
          </button>
        )}
        {buttons.includes('uninstall') && (
          <button type="button" disabled={busy} onClick={() => void adapters.act(() => ops.uninstallEngine(id))}>
            Uninstall
          </button>
        )}
      </div>
    </div>
  );
}

export function EnginesPanel(props: ShieldPanelProps) {
  const { workbench, adapters } = props;
  const { status, engines, scanResult, savingSettings } = workbench.state;
  const mac = isMacPlatform(status);
  const backend = status?.tiers.tier3Backend ?? 'auto';
  const models = status?.tierStatus.tier3OllamaModels ?? [];
  const trace = scanResult?.tierTrace;

  const ollamaRow = engines && (
    <EngineRow
      {...props}
      id="ollama_lfm3"
      unit={engines.ollamaLfm3}
      title={mac ? 'Ollama (optional)' : 'Ollama (LFM3)'}
      description={
        mac
          ? 'Alternative local LLM server (Windows/Linux default or custom models)'
          : 'Tier 3 local LLM runtime for Windows/Linux (Apple MLX is macOS-only)'
      }
    />
  );

  return (
    <section id="pure-engines" className="pure-sheet" aria-labelledby="pure-engines-title">
      <div className="pure-section-head">
        <h2 id="pure-engines-title">Engines</h2>
        <button type="button" onClick={() => void adapters.act(() => workbench.ops.reprobeEngines())}>
          Refresh status
        </button>
      </div>
      {engines && (
        <EngineRow
          {...props}
          id="gliner2"
          unit={engines.gliner2}
          title="GLiNER2-PII"
          description="Tier 2 multilingual neural PII detector (names, addresses, orgs, IDs)"
        />
      )}
      {engines && mac && (
        <EngineRow
          {...props}
          id="lfm3_mlx"
          unit={engines.lfm3Mlx}
          title="LFM3-1.7B MLX"
          description="Tier 3 native Apple Silicon 4-bit semantic model (no Ollama needed)"
        />
      )}
      {!mac && ollamaRow}
      <details open={backend === 'ollama' || backend === 'gemma4'}>
        <summary>{mac ? 'Optional · Ollama & custom Tier 3 backends' : 'Semantic backend'}</summary>
        {mac && (
          <p className="pure-muted">
            Not needed on Apple Silicon Macs — LFM3-1.7B MLX already runs natively on your Mac GPU. Ollama is only
            required on Windows/Linux, or if you want to route Tier 3 through an existing local Ollama or Gemma 4
            server.
          </p>
        )}
        {mac && ollamaRow}
        {status && (
          <div className="pure-row">
            <div>
              <strong>Semantic backend</strong>
              <p className="pure-muted">
                Automatic prefers native LFM3 MLX on macOS, then Gemma 4 or Ollama if running.
              </p>
            </div>
            <select
              aria-label="Semantic backend"
              value={backend}
              disabled={savingSettings}
              onChange={(event) => void adapters.act(() => adapters.patch({ tier3Backend: event.target.value }))}
            >
              {BACKENDS.filter((entry) => mac || !entry.macOnly).map((entry) => (
                <option key={entry.value} value={entry.value}>
                  {entry.label}
                </option>
              ))}
            </select>
          </div>
        )}
        {status && backend === 'ollama' && models.length > 0 && (
          <div className="pure-row">
            <strong>Ollama model</strong>
            <select
              aria-label="Ollama model"
              value={status.tiers.tier3OllamaModel ?? ''}
              disabled={savingSettings}
              onChange={(event) => void adapters.act(() => adapters.patch({ tier3OllamaModel: event.target.value }))}
            >
              <option value="">Automatic model</option>
              {models.map((model) => (
                <option key={model} value={model}>
                  {model}
                </option>
              ))}
            </select>
          </div>
        )}
      </details>
      <details>
        <summary>Last scan by tier</summary>
        {TIERS.map((tier) => {
          const run = trace?.[tier.trace];
          return (
            <div key={tier.key} className="pure-row">
              <div>
                <strong>{tier.label}</strong>
                <p className="pure-muted">{run?.engineDetail ?? 'No scan yet'}</p>
              </div>
              {run && (
                <span className="pure-metric">
                  {`${run.status} · ${(run.elapsedUs / 1000).toFixed(2)} ms · ${run.acceptedSpans.length} tokens`}
                </span>
              )}
            </div>
          );
        })}
      </details>
    </section>
  );
}
