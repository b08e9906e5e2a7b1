import type { DesktopStatus } from '../../api/types';
import { ShieldCheckIcon } from '../../icons/icons';
import { pasteKeyLabel } from '../../shared/platform';
import { WizardItem } from './WizardItem';
import { tierStateWord, type Readiness, type Tier3Engine } from './wizardModel';

interface WizardReadyStepProps {
  titleId: string;
  status: DesktopStatus | null;
  tier3: Tier3Engine;
  ready: Readiness;
}

export function WizardReadyStep({ titleId, status, tier3, ready }: WizardReadyStepProps) {
  return (
    <>
      <span className="pure-wiz-emblem pure-wiz-emblem--ok">
        <ShieldCheckIcon size={24} />
      </span>
      <h2 id={titleId}>Quivra is ready.</h2>
      <p className="pure-wiz-lead">
        Copy and paste as usual — Quivra works quietly in the background and shows a brief confirmation lightbox
        whenever text is protected or restored.
      </p>
      <ul className="pure-wiz-list">
        <WizardItem
          title="Pasting into Claude or ChatGPT"
          text="Sensitive values are replaced with safe tokens like [PERSON_1] and [IBAN_1] before pasting."
          ready
        />
        <WizardItem
          title="Switching back to Obsidian, Word or VESKA"
          text={`Copied AI replies are automagically restored to real values in RAM before you press ${pasteKeyLabel(status)}.`}
          ready
        />
        <WizardItem
          title="Active protection tiers"
          text={
            `Tier 1 Prime (Active) · Tier 2 GLiNER2 (${tierStateWord(ready.tier2Ready, ready.tier2Busy, 'Fallback NER')}) · ` +
            `Tier 3 ${tier3.name} (${tierStateWord(ready.tier3Ready, ready.tier3Busy, 'Optional')})`
          }
          ready
        />
      </ul>
    </>
  );
}
