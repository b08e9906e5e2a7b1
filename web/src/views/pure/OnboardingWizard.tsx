import { useEffect, useRef, useState } from 'react';
import type { DesktopStatus, EngineId, EngineUnitStatus, LocalEnginesOverview, ShieldSettingsPatch } from '../../api/types';
import { pasteKeyLabel } from '../../shared/platform';
import { CheckIcon, LayersIcon, LockIcon, ShieldCheckIcon } from '../../icons/icons';
import { isBusy } from './pureModel';
import {
  cardButtonLabel,
  engineAction,
  finishPatch,
  mainButtonLabel,
  markWizardDone,
  progressPercent,
  readiness,
  tier3Engine,
  tierStateWord,
} from './wizardModel';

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

const STEPS = ['Welcome', 'Local AI', 'Ready'];
const TITLES = ['Welcome to Quivra', '1-Click Local AI Setup', 'Quivra is ready.'];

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
  useEffect(() => {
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

  const card = (id: EngineId, unit: EngineUnitStatus | undefined, name: string, pill: string, description: string, isReady: boolean) => {
    const busy = isBusy(unit);
    const percent = unit ? progressPercent(unit) : 8;
    return (
      <div className="pure-wiz-card" data-ready={isReady || undefined}>
        <div className="pure-wiz-card-top">
          <div className="pure-wiz-card-info">
            <div className="pure-wiz-card-head">
              <strong>{name}</strong>
              <span className="pure-wiz-pill">{pill}</span>
              {unit?.sizeHint && !isReady && <span className="pure-wiz-size">{unit.sizeHint}</span>}
            </div>
            <p className="pure-muted">{unit?.lastError || description}</p>
          </div>
          <button
            type="button"
            className={isReady ? 'pure-wiz-ready-btn' : 'pure-wiz-action-btn'}
            disabled={isReady || busy}
            onClick={() => runEngine(id, unit)}
          >
            {isReady && <CheckIcon size={14} />}
            {cardButtonLabel(id, unit, isReady)}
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
  };

  const item = (title: string, text: string, isReady: boolean) => (
    <li className="pure-wiz-item">
      <span className="pure-wiz-dot" data-ready={isReady || undefined} aria-hidden="true" />
      <div>
        <strong>{title}</strong>
        <p className="pure-muted">{text}</p>
      </div>
    </li>
  );

  const titleId = 'pure-wiz-title';
  return (
    <dialog
      ref={dialog}
      className="pure-wiz-modal"
      aria-labelledby={titleId}
      onCancel={(event) => event.preventDefault()}
    >
      <div className="pure-wiz-header">
        <ol className="pure-wiz-steps">
          {STEPS.map((name, index) => {
            const n = index + 1;
            return (
              <li
                key={name}
                className="pure-wiz-step"
                data-active={n === step || undefined}
                data-done={n < step || undefined}
                aria-current={n === step ? 'step' : undefined}
              >
                <span>{n < step ? '✓' : `0${n}`}</span> {name}
              </li>
            );
          })}
        </ol>
        <button type="button" className="pure-wiz-skip" onClick={() => skip.current()}>
          Skip for now
        </button>
      </div>

      <div className="pure-wiz-body">
        {step === 1 && (
          <>
            <span className="pure-wiz-emblem">
              <LayersIcon size={24} />
            </span>
            <h2 id={titleId}>{TITLES[0]}</h2>
            <p className="pure-wiz-lead">
              Your private clipboard shield for external AI. Let’s set up your on-device neural engines in one click so
              everything just works — 100% locally, zero cloud egress.
            </p>
            <ul className="pure-wiz-list">
              {item(
                'Tier 1 · Prime Core (Active now · <1 ms)',
                'Swiss AHV, IBAN, UID, cards, emails, phones & API secrets — zero setup required.',
                true,
              )}
              {item(
                'Tier 2 · GLiNER2-PII (~420 MB)',
                'Multilingual neural detector for client names, companies, addresses & dossier IDs.',
                ready.tier2Ready,
              )}
              {item(`Tier 3 · ${tier3.name} (${tier3.size})`, tier3.description, ready.tier3Ready)}
            </ul>
          </>
        )}
        {step === 2 && (
          <>
            <h2 id={titleId}>{TITLES[1]}</h2>
            <p className="pure-wiz-lead">
              Weights are downloaded once into <code>~/.quivra/engines/</code> and afterwards run strictly offline on{' '}
              <code>127.0.0.1</code>.
            </p>
            <div className="pure-wiz-hero-action">
              <button
                type="button"
                className="pure-wiz-both-btn"
                disabled={ready.bothReady || ready.anyBusy}
                onClick={() => {
                  runEngine('gliner2', gliner);
                  runEngine(tier3.id, model);
                }}
              >
                <ShieldCheckIcon size={17} />
                {mainButtonLabel(ready, gliner, model)}
              </button>
            </div>
            <div className="pure-wiz-cards">
              {card(
                'gliner2',
                gliner,
                'GLiNER2-PII',
                'Tier 2 · Neural PII',
                'Multilingual neural detector for names, addresses, companies & IDs.',
                ready.tier2Ready,
              )}
              {card(tier3.id, model, tier3.name, tier3.pill, tier3.description, ready.tier3Ready)}
            </div>
          </>
        )}
        {step === 3 && (
          <>
            <span className="pure-wiz-emblem pure-wiz-emblem--ok">
              <ShieldCheckIcon size={24} />
            </span>
            <h2 id={titleId}>{TITLES[2]}</h2>
            <p className="pure-wiz-lead">
              Copy and paste as usual — Quivra works quietly in the background and shows a brief confirmation lightbox
              whenever text is protected or restored.
            </p>
            <ul className="pure-wiz-list">
              {item(
                'Pasting into Claude or ChatGPT',
                'Sensitive values are replaced with safe tokens like [PERSON_1] and [IBAN_1] before pasting.',
                true,
              )}
              {item(
                'Switching back to Obsidian, Word or VESKA',
                `Copied AI replies are automagically restored to real values in RAM before you press ${pasteKeyLabel(status)}.`,
                true,
              )}
              {item(
                'Active protection tiers',
                `Tier 1 Prime (Active) · Tier 2 GLiNER2 (${tierStateWord(ready.tier2Ready, ready.tier2Busy, 'Fallback NER')}) · ` +
                  `Tier 3 ${tier3.name} (${tierStateWord(ready.tier3Ready, ready.tier3Busy, 'Optional')})`,
                true,
              )}
            </ul>
          </>
        )}
      </div>

      <div className="pure-wiz-footer">
        {step === 1 && (
          <>
            <button type="button" onClick={() => skip.current()}>
              Use Tier 1 Prime only
            </button>
            <button type="button" className="pure-primary" onClick={() => setStep(2)}>
              Set up Local AI Engines →
            </button>
          </>
        )}
        {step === 2 && (
          <>
            <button type="button" onClick={() => setStep(1)}>
              ← Back
            </button>
            <button type="button" className={ready.bothReady ? 'pure-primary' : undefined} onClick={() => setStep(3)}>
              {!ready.bothReady && ready.anyBusy ? 'Continue in background →' : 'Continue →'}
            </button>
          </>
        )}
        {step === 3 && (
          <>
            <span className="pure-wiz-foot-note">
              <LockIcon size={13} /> 100% on-device · RAM-only vault
            </span>
            <button type="button" className="pure-primary" onClick={finish}>
              Start Using Quivra
            </button>
          </>
        )}
      </div>
    </dialog>
  );
}
