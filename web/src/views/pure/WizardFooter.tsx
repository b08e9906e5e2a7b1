import { LockIcon } from '../../icons/icons';
import type { Readiness } from './wizardModel';

interface WizardFooterProps {
  step: number;
  ready: Readiness;
  onStep: (step: number) => void;
  onSkip: () => void;
  onFinish: () => void;
}

/** Each step's way back and forward. */
export function WizardFooter({ step, ready, onStep, onSkip, onFinish }: WizardFooterProps) {
  return (
    <div className="pure-wiz-footer">
      {step === 1 && (
        <>
          <button type="button" onClick={onSkip}>
            Use Tier 1 Prime only
          </button>
          <button type="button" className="pure-primary" onClick={() => onStep(2)}>
            Set up Local AI Engines →
          </button>
        </>
      )}
      {step === 2 && (
        <>
          <button type="button" onClick={() => onStep(1)}>
            ← Back
          </button>
          <button type="button" className={ready.bothReady ? 'pure-primary' : undefined} onClick={() => onStep(3)}>
            {!ready.bothReady && ready.anyBusy ? 'Continue in background →' : 'Continue →'}
          </button>
        </>
      )}
      {step === 3 && (
        <>
          <span className="pure-wiz-foot-note">
            <LockIcon size={13} /> 100% on-device · RAM-only vault
          </span>
          <button type="button" className="pure-primary" onClick={onFinish}>
            Start Using Quivra
          </button>
        </>
      )}
    </div>
  );
}
