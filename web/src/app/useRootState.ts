import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { isHostPresent } from '../bridge/host';
import {
  CONCEPT_THEMES,
  initialAppearance,
  initialTheme,
  resolveRoute,
  type ConceptId,
  type ViewName,
} from '../shared/router';
import {
  APPEARANCE_STORAGE_KEY,
  THEME_STORAGE_KEY,
  isAppearance,
  isThemeId,
  readStoredAppearance,
  readStoredTheme,
  storeAppearance,
  storeTheme,
  toggledTheme,
  type Appearance,
  type ThemeId,
} from '../shared/themes';

export interface RootState {
  view: ViewName;
  concept: ConceptId;
  theme: ThemeId;
  appearance: Appearance;
}

function currentRoute() {
  return resolveRoute(window.location, isHostPresent());
}

function initialState(): RootState {
  const route = currentRoute();
  return {
    view: route.view,
    concept: route.concept,
    theme: initialTheme(route, readStoredTheme),
    appearance: initialAppearance(route, readStoredAppearance),
  };
}

function scrollToTop(): void {
  const reduced = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
  window.scrollTo({ top: 0, behavior: reduced ? 'auto' : 'smooth' });
}

/** The root's four values, the document attributes, window sync and browser-only navigation. */
export function useRootState() {
  const [state, setState] = useState(initialState);

  useLayoutEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-theme', state.theme);
    root.setAttribute('data-appearance', state.appearance);
  }, [state.theme, state.appearance]);

  useEffect(() => {
    // Another window of the page wrote a preference; take it over without writing it back.
    const onStorage = (event: StorageEvent) => {
      if (event.key === THEME_STORAGE_KEY && isThemeId(event.newValue)) {
        const theme = event.newValue;
        setState((previous) => ({ ...previous, theme }));
      } else if (event.key === APPEARANCE_STORAGE_KEY && isAppearance(event.newValue)) {
        const appearance = event.newValue;
        setState((previous) => ({ ...previous, appearance }));
      }
    };
    // Back and forward move the view and concept; theme and appearance stay.
    const onPopState = () => {
      const route = currentRoute();
      setState((previous) => ({ ...previous, view: route.view, concept: route.concept }));
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener('popstate', onPopState);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener('popstate', onPopState);
    };
  }, []);

  const chooseTheme = useCallback((theme: ThemeId) => {
    storeTheme(theme);
    setState((previous) => ({ ...previous, theme }));
  }, []);

  const { theme, appearance } = state;
  const toggleTheme = useCallback(() => {
    const next = toggledTheme({ theme, appearance });
    if (next.theme !== theme) storeTheme(next.theme);
    if (next.appearance !== appearance) storeAppearance(next.appearance);
    setState((previous) => ({ ...previous, ...next }));
  }, [theme, appearance]);

  const chooseConcept = useCallback((concept: ConceptId) => {
    window.history.replaceState(null, '', `/concepts?concept=${concept}`);
    setState((previous) => ({ ...previous, view: 'concepts', concept, theme: CONCEPT_THEMES[concept] }));
    scrollToTop();
  }, []);

  const openConcepts = useCallback(() => {
    window.history.pushState(null, '', '/concepts?concept=a');
    setState((previous) => ({ ...previous, view: 'concepts', concept: 'a', theme: 'light' }));
    scrollToTop();
  }, []);

  const openStudio = useCallback(() => {
    window.history.pushState(null, '', '/');
    setState((previous) => ({ ...previous, view: 'studio', theme: 'pure' }));
    scrollToTop();
  }, []);

  return { state, chooseTheme, toggleTheme, chooseConcept, openConcepts, openStudio };
}
