import { useLayoutEffect, useRef, useState } from 'react';
import type { DesktopStatus, EngineId, EngineUnitStatus, LocalEnginesOverview, ShieldSettingsPatch } from '../../api/types';
import { WizardEnginesStep } from './WizardEnginesStep';
import { WizardFooter } from './WizardFooter';
import { WizardHeader } from './WizardHeader';
import { engineAction, finishPatch, markWizardDone, readiness, tier3Engine } from './wizardModel';
import { WizardReadyStep } from './WizardReadyStep';
import { WizardWelcomeStep } from './WizardWelcomeStep';

export interface OnboardingWizardProps {
  open: boolean;
  status: DesktopStatus | null;
  engines: LocalEnginesOverview | null;
  onClose: () => void;
  install: (id: EngineId) => Promise<void>;
  start: (id: EngineId) => Promise<void>;
  patch: (patch: ShieldSettingsPatch) => Promise<void>;
  act: (operation: () => unknown) => Promise<void>;
}

export function OnboardingWizard(props: OnboardingWizardProps) {
  if (!props.open) return null;
  return <WizardDialog {...props} />;
}

function WizardDialog({ status, engines, onClose, install, start, patch, act }: OnboardingWizardProps) {
  const [step, setStep] = useState(1);
  const dialog = useRef<HTMLDialogElement>(null);
  const tier3 = tier3Engine(status);
  const ready = readiness(status, engines);
  const gliner = engines?.gliner2;
  const model = engines?.[tier3.key];

  const skip = useRef(() => {});
  skip.current = () => {
    markWizardDone();
    onClose();
  };

  // Shown modally so the page behind is inert; the focus goes back where it was on closing.
  // Opened before the browser paints, so no frame shows the page without it.
  useLayoutEffect(() => {
    const element = dialog.current;
    const before = document.activeElement as HTMLElement | null;
    if (element && !element.open) {
      if (typeof element.showModal === 'function') element.showModal();
      else element.setAttribute('open', '');
    }
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      skip.current();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      if (element?.open && typeof element.close === 'function') element.close();
      before?.focus?.();
    };
  }, []);

  const runEngine = (id: EngineId, unit: EngineUnitStatus | undefined) => {
    const action = engineAction(id, unit);
    if (action === 'start') void act(() => start(id));
    if (action === 'install') void act(() => install(id));
  };

  const finish = () => {
    markWizardDone();
    void act(() => patch(finishPatch(status, ready)));
    onClose();
  };

  const titleId = 'pure-wiz-title';
  return (
    <dialog
      ref={dialog}
      className="pure-wiz-modal"
      aria-labelledby={titleId}
      onCancel={(event) => event.preventDefault()}
    >
      <WizardHeader step={step} onSkip={() => skip.current()} />

      <div className="pure-wiz-body">
        {step === 1 && <WizardWelcomeStep titleId={titleId} tier3={tier3} ready={ready} />}
        {step === 2 && (
          <WizardEnginesStep
            titleId={titleId}
            tier3={tier3}
            ready={ready}
            gliner={gliner}
            model={model}
            runEngine={runEngine}
          />
        )}
        {step === 3 && <WizardReadyStep titleId={titleId} status={status} tier3={tier3} ready={ready} />}
      </div>

      <WizardFooter step={step} ready={ready} onStep={setStep} onSkip={() => skip.current()} onFinish={finish} />
    </dialog>
  );
}
