import type { EngineUnitStatus } from '../../api/types';
import { CheckIcon } from '../../icons/icons';
import { isBusy } from './pureModel';
import { progressPercent } from './wizardModel';

interface WizardEngineCardProps {
  unit: EngineUnitStatus | undefined;
  name: string;
  pill: string;
  description: string;
  ready: boolean;
  buttonLabel: string;
  onRun: () => void;
}

/** One local engine: what it is, its install or start button, and its progress while busy. */
export function WizardEngineCard({ unit, name, pill, description, ready, buttonLabel, onRun }: WizardEngineCardProps) {
  const busy = isBusy(unit);
  const percent = unit ? progressPercent(unit) : 8;
  return (
    <div className="pure-wiz-card" data-ready={ready || undefined}>
      <div className="pure-wiz-card-top">
        <div className="pure-wiz-card-info">
          <div className="pure-wiz-card-head">
            <strong>{name}</strong>
            <span className="pure-wiz-pill">{pill}</span>
            {unit?.sizeHint && !ready && <span className="pure-wiz-size">{unit.sizeHint}</span>}
          </div>
          <p className="pure-muted">{unit?.lastError || description}</p>
        </div>
        <button
          type="button"
          className={ready ? 'pure-wiz-ready-btn' : 'pure-wiz-action-btn'}
          disabled={ready || busy}
          onClick={onRun}
        >
          {ready && <CheckIcon size={14} />}
          {buttonLabel}
        </button>
      </div>
      {busy && (
        <div className="pure-wiz-progress-wrap">
          <div className="pure-wiz-progress-track">
            <div className="pure-wiz-progress-fill" style={{ width: `${percent}%` }} />
          </div>
          <p className="pure-wiz-progress-msg">{unit?.message || 'Preparing local runtime…'}</p>
        </div>
      )}
    </div>
  );
}
