// Picks the view from the page address. Query values are compared in lower case.

import { isAppearance, isThemeId, type Appearance, type ThemeId } from './themes';

export type ViewName = 'toast' | 'hud' | 'desktop' | 'concepts' | 'studio';
export type ConceptId = 'a' | 'b' | 'c';

export interface Route {
  view: ViewName;
  concept: ConceptId;
  urlTheme: ThemeId | null;
  urlAppearance: Appearance | null;
}

export interface PageAddress {
  pathname: string;
  search: string;
}

export const CONCEPT_THEMES: Record<ConceptId, ThemeId> = { a: 'light', b: 'dark', c: 'dark' };

function isConcept(value: string): value is ConceptId {
  return value === 'a' || value === 'b' || value === 'c';
}

function pickView(pathname: string, mode: string, hostPresent: boolean): ViewName {
  if (pathname.startsWith('/toast') || mode === 'toast') return 'toast';
  if (pathname.startsWith('/hud') || mode === 'hud') return 'hud';
  // The browser-only pages never open inside the desktop windows.
  if (hostPresent) return 'desktop';
  if (pathname.startsWith('/desktop') || mode === 'desktop') return 'desktop';
  if (pathname.startsWith('/concepts')) return 'concepts';
  return 'studio';
}

export function resolveRoute(address: PageAddress, hostPresent: boolean): Route {
  const query = new URLSearchParams(address.search);
  const lower = (key: string) => (query.get(key) ?? '').toLowerCase();
  const theme = lower('theme');
  const appearance = lower('appearance');
  const concept = lower('concept');
  const view = pickView(address.pathname, lower('mode'), hostPresent);
  return {
    view,
    concept: view === 'concepts' && isConcept(concept) ? concept : 'a',
    urlTheme: isThemeId(theme) ? theme : null,
    urlAppearance: isAppearance(appearance) ? appearance : null,
  };
}

/** Address theme first, then a concept's own theme, then the stored one. */
export function initialTheme(route: Route, storedTheme: () => ThemeId): ThemeId {
  if (route.urlTheme) return route.urlTheme;
  if (route.view === 'concepts') return CONCEPT_THEMES[route.concept];
  return storedTheme();
}

export function initialAppearance(route: Route, storedAppearance: () => Appearance): Appearance {
  return route.urlAppearance ?? storedAppearance();
}
