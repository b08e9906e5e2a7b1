// Runs every detector over the text, in the fixed order that breaks ties between equal findings.

import { findAmounts, findDates } from './detectGeneralisers';
import { IDENTIFIER_DETECTORS } from './detectIdentifiers';
import { findGazetteerTerms, findSalutations, findSamplePersons } from './detectNames';
import { SECRET_DETECTORS } from './detectSecrets';
import type { Candidate } from './types';

export interface DetectorSwitches {
  readonly generalise: boolean;
  readonly nameRecognition: boolean;
  readonly gazetteer: readonly string[];
}

export function collectCandidates(text: string, switches: DetectorSwitches): Candidate[] {
  const found: Candidate[] = [];
  const add = (more: readonly Candidate[]): void => {
    for (const candidate of more) found.push(candidate);
  };
  for (const detect of SECRET_DETECTORS) add(detect(text));
  for (const detect of IDENTIFIER_DETECTORS) add(detect(text));
  add(findGazetteerTerms(text, switches.gazetteer));
  if (switches.nameRecognition) {
    add(findSamplePersons(text));
    add(findSalutations(text));
  }
  if (switches.generalise) {
    add(findAmounts(text));
    add(findDates(text));
  }
  return found;
}
