import type { ScanResult } from '../../workbench/workbenchState';
import { allTiersPatch, glinerHint, metricText, tierDegradation, tierPatch, TIERS } from './pureModel';
import type { ShieldPanelProps } from './pureProps';

interface ShieldTierStripProps extends ShieldPanelProps {
  result: ScanResult | null;
}

/** The protection tiers, the scan metric and the engines toggle under the workspace. */
export function ShieldTierStrip(props: ShieldTierStripProps) {
  const { workbench, adapters, flags, result } = props;
  const { state } = workbench;
  const { status, engines } = state;

  const gliner = status ? glinerHint(status, engines?.gliner2) : null;
  const onGliner = () => {
    props.onShowEngines();
    const unit = engines?.gliner2;
    if (unit?.installed && !unit.running && unit.phase !== 'starting' && unit.phase !== 'installing') {
      void adapters.act(() => workbench.ops.startEngine('gliner2'));
    }
  };

  return (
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
  );
}
