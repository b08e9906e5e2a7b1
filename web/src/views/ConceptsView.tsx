import type { ConceptId } from '../app/router';
import { ThemeToggle } from '../app/ThemeToggle';
import { isDarkTheme } from '../app/themes';
import { ViewPlaceholder } from './ViewPlaceholder';
import type { ConceptsViewProps } from './viewProps';

const CONCEPTS: ConceptId[] = ['a', 'b', 'c'];

export function ConceptsView(props: ConceptsViewProps) {
  const { concept, theme, appearance, onChooseConcept, onOpenStudio, onToggleTheme } = props;
  return (
    <ViewPlaceholder name={`Concept ${concept.toUpperCase()}`}>
      <div className="qv-placeholder__controls">
        {CONCEPTS.map((id) => (
          <button
            key={id}
            type="button"
            className="btn"
            aria-pressed={id === concept}
            onClick={() => onChooseConcept(id)}
          >
            {id.toUpperCase()}
          </button>
        ))}
        <ThemeToggle
          className="btn btn--ghost"
          dark={isDarkTheme(theme, appearance)}
          onToggle={onToggleTheme}
        />
        <button type="button" className="btn btn--primary" onClick={onOpenStudio}>
          Studio
        </button>
      </div>
    </ViewPlaceholder>
  );
}
