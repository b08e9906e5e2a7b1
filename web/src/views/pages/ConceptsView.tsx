// Three concept pages under one switcher bar; switching replaces the address, the fixed button
// returns to the studio page.

import type { ConceptId } from '../../shared/router';
import { ThemeToggle } from '../../shared/ThemeToggle';
import { isDarkTheme } from '../../shared/themes';
import { BrandShieldIcon } from '../../icons/icons';
import { EditorialStage, ForensicStage, TactileStage } from './ConceptStages';
import type { ConceptsViewProps } from '../viewProps';

const CONCEPTS: ReadonlyArray<[ConceptId, string]> = [
  ['a', 'Editorial'],
  ['b', 'Tactile Craft'],
  ['c', 'Forensic Console'],
];

export function ConceptsView(props: ConceptsViewProps) {
  const { concept, theme, appearance, onChooseConcept, onOpenStudio, onToggleTheme } = props;
  return (
    <div className="switcher-shell">
      <nav className="switcher-bar" aria-label="Concepts">
        <span className="switcher-brand">
          <BrandShieldIcon size={16} /> Quivra
        </span>
        {CONCEPTS.map(([id, name]) => (
          <button key={id} type="button" className="switcher-pill" aria-pressed={id === concept} onClick={() => onChooseConcept(id)}>
            <span className="switcher-pill__code">{id.toUpperCase()}</span> {name}
          </button>
        ))}
        <ThemeToggle className="switcher-icon-btn" dark={isDarkTheme(theme, appearance)} onToggle={onToggleTheme} />
      </nav>
      <main className="qv-wrap">
        {concept === 'a' && <EditorialStage key="a" />}
        {concept === 'b' && <TactileStage key="b" />}
        {concept === 'c' && <ForensicStage key="c" />}
      </main>
      <button type="button" className="btn btn--primary concept-studio-btn" onClick={onOpenStudio}>
        Back to studio
      </button>
    </div>
  );
}
