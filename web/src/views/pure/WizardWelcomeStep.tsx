import { LayersIcon } from '../../icons/icons';
import { WizardItem } from './WizardItem';
import type { Readiness, Tier3Engine } from './wizardModel';

interface WizardWelcomeStepProps {
  titleId: string;
  tier3: Tier3Engine;
  ready: Readiness;
}

export function WizardWelcomeStep({ titleId, tier3, ready }: WizardWelcomeStepProps) {
  return (
    <>
      <span className="pure-wiz-emblem">
        <LayersIcon size={24} />
      </span>
      <h2 id={titleId}>Welcome to Quivra</h2>
      <p className="pure-wiz-lead">
        Your private clipboard shield for external AI. Let’s set up your on-device neural engines in one click so
        everything just works — 100% locally, zero cloud egress.
      </p>
      <ul className="pure-wiz-list">
        <WizardItem
          title="Tier 1 · Prime Core (Active now · <1 ms)"
          text="Swiss AHV, IBAN, UID, cards, emails, phones & API secrets — zero setup required."
          ready
        />
        <WizardItem
          title="Tier 2 · GLiNER2-PII (~420 MB)"
          text="Multilingual neural detector for client names, companies, addresses & dossier IDs."
          ready={ready.tier2Ready}
        />
        <WizardItem title={`Tier 3 · ${tier3.name} (${tier3.size})`} text={tier3.description} ready={ready.tier3Ready} />
      </ul>
    </>
  );
}
