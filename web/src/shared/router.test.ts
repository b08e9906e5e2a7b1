import { describe, expect, it } from 'vitest';
import { initialAppearance, initialTheme, resolveRoute, type Route } from './router';
import type { Appearance, ThemeId } from './themes';

interface RouteRow {
  name: string;
  address: string;
  host: boolean;
  expected: Partial<Route>;
}

const routeRows: RouteRow[] = [
  { name: 'mode in capitals opens the HUD', address: '/?mode=HUD', host: true, expected: { view: 'hud' } },
  { name: 'any path under /hud opens the HUD', address: '/hud/x', host: false, expected: { view: 'hud' } },
  { name: 'any path beginning /toast opens the toast', address: '/toastfoo', host: false, expected: { view: 'toast' } },
  { name: 'toast wins over hud', address: '/hud?mode=toast', host: true, expected: { view: 'toast' } },
  { name: 'host windows never show the concepts', address: '/concepts?concept=b', host: true, expected: { view: 'desktop', concept: 'a' } },
  { name: 'host windows open the workbench at /', address: '/', host: true, expected: { view: 'desktop' } },
  { name: 'a browser opens the studio at /', address: '/', host: false, expected: { view: 'studio' } },
  { name: 'a browser opens the workbench at /desktop', address: '/desktop', host: false, expected: { view: 'desktop' } },
  { name: 'a browser opens the workbench with mode desktop', address: '/?mode=Desktop', host: false, expected: { view: 'desktop' } },
  { name: 'concept from the query', address: '/concepts?concept=c', host: false, expected: { view: 'concepts', concept: 'c' } },
  { name: 'concept in capitals', address: '/concepts?concept=B', host: false, expected: { view: 'concepts', concept: 'b' } },
  { name: 'unknown concept falls back to a', address: '/concepts?concept=z', host: false, expected: { view: 'concepts', concept: 'a' } },
  { name: 'theme in capitals is taken', address: '/?theme=DARK', host: true, expected: { urlTheme: 'dark' } },
  { name: 'unknown theme is ignored', address: '/?theme=nope', host: true, expected: { urlTheme: null } },
  { name: 'appearance is taken', address: '/?appearance=Dark', host: true, expected: { urlAppearance: 'dark' } },
  { name: 'unknown appearance is ignored', address: '/?appearance=dim', host: true, expected: { urlAppearance: null } },
];

function route(address: string, host: boolean): Route {
  const url = new URL(address, 'http://127.0.0.1');
  return resolveRoute({ pathname: url.pathname, search: url.search }, host);
}

describe('routing', () => {
  it.each(routeRows.map((row) => [row.name, row] as const))('%s', (_name, row) => {
    expect(route(row.address, row.host)).toMatchObject(row.expected);
  });
});

interface ThemeRow {
  name: string;
  address: string;
  stored: ThemeId;
  storedAppearance: Appearance;
  theme: ThemeId;
  appearance: Appearance;
}

const themeRows: ThemeRow[] = [
  { name: 'stored theme without a query', address: '/', stored: 'aurora-glass', storedAppearance: 'dark', theme: 'aurora-glass', appearance: 'dark' },
  { name: 'address theme beats the stored one', address: '/?theme=DARK', stored: 'light', storedAppearance: 'light', theme: 'dark', appearance: 'light' },
  { name: 'unknown address theme leaves the stored one', address: '/?theme=nope', stored: 'obsidian-minimal', storedAppearance: 'light', theme: 'obsidian-minimal', appearance: 'light' },
  { name: 'concept c brings its own dark theme', address: '/concepts?concept=c', stored: 'pure', storedAppearance: 'light', theme: 'dark', appearance: 'light' },
  { name: 'concept a brings light', address: '/concepts', stored: 'dark', storedAppearance: 'light', theme: 'light', appearance: 'light' },
  { name: 'address theme beats the concept theme', address: '/concepts?concept=b&theme=liquid-glass', stored: 'pure', storedAppearance: 'light', theme: 'liquid-glass', appearance: 'light' },
  { name: 'address appearance beats the stored one', address: '/?appearance=dark', stored: 'pure', storedAppearance: 'light', theme: 'pure', appearance: 'dark' },
];

describe('initial theme and appearance', () => {
  it.each(themeRows.map((row) => [row.name, row] as const))('%s', (_name, row) => {
    const resolved = route(row.address, false);
    expect(initialTheme(resolved, () => row.stored)).toBe(row.theme);
    expect(initialAppearance(resolved, () => row.storedAppearance)).toBe(row.appearance);
  });
});
