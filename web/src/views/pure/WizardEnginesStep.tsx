import type { EngineId, EngineUnitStatus } from '../../api/types';
import { ShieldCheckIcon } from '../../icons/icons';
import { WizardEngineCard } from './WizardEngineCard';
import { cardButtonLabel, mainButtonLabel, type Readiness, type Tier3Engine } from './wizardModel';

interface WizardEnginesStepProps {
  titleId: string;
  tier3: Tier3Engine;
  ready: Readiness;
  gliner: EngineUnitStatus | undefined;
  model: EngineUnitStatus | undefined;
  runEngine: (id: EngineId, unit: EngineUnitStatus | undefined) => void;
}

export function WizardEnginesStep({ titleId, tier3, ready, gliner, model, runEngine }: WizardEnginesStepProps) {
  return (
    <>
      <h2 id={titleId}>1-Click Local AI Setup</h2>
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
        <WizardEngineCard
          unit={gliner}
          name="GLiNER2-PII"
          pill="Tier 2 · Neural PII"
          description="Multilingual neural detector for names, addresses, companies & IDs."
          ready={ready.tier2Ready}
          buttonLabel={cardButtonLabel('gliner2', gliner, ready.tier2Ready)}
          onRun={() => runEngine('gliner2', gliner)}
        />
        <WizardEngineCard
          unit={model}
          name={tier3.name}
          pill={tier3.pill}
          description={tier3.description}
          ready={ready.tier3Ready}
          buttonLabel={cardButtonLabel(tier3.id, model, ready.tier3Ready)}
          onRun={() => runEngine(tier3.id, model)}
        />
      </div>
    </>
  );
}
