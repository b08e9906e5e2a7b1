// The theme list, the stored preferences and the theme toggle that every view shares.

export const THEMES = [
  {
    id: 'pure',
    label: 'Pure',
    shortLabel: 'Pure',
    description: 'Minimal workspace with private details in emerald',
    dark: false,
  },
  {
    id: 'light',
    label: 'Archival Paper',
    shortLabel: 'Paper',
    description: 'Swiss editorial light paper & emerald ink',
    dark: false,
  },
  {
    id: 'dark',
    label: 'Anodized Carbon',
    shortLabel: 'Carbon',
    description: 'High-contrast matte obsidian & emerald',
    dark: true,
  },
  {
    id: 'aurora-glass',
    label: 'Aurora Glass',
    shortLabel: 'Aurora',
    description: 'Frosted atmospheric glass with warm ambient depth',
    dark: true,
  },
  {
    id: 'liquid-glass',
    label: 'Liquid Glass',
    shortLabel: 'Liquid',
    description: 'Smoked macOS Tahoe liquid glass & vivid blue',
    dark: true,
  },
  {
    id: 'obsidian-minimal',
    label: 'Obsidian Minimal',
    shortLabel: 'Obsidian',
    description: 'Ultra-clean matte charcoal & monochrome silver',
    dark: true,
  },
] as const;

export type ThemeId = (typeof THEMES)[number]['id'];
export type Appearance = 'light' | 'dark';
export type ThemeInfo = (typeof THEMES)[number];

export const THEME_STORAGE_KEY = 'quivra-theme-mode';
export const APPEARANCE_STORAGE_KEY = 'quivra-pure-appearance';
export const DEFAULT_THEME: ThemeId = 'pure';
export const DEFAULT_APPEARANCE: Appearance = 'light';

export function isThemeId(value: unknown): value is ThemeId {
  return typeof value === 'string' && THEMES.some((theme) => theme.id === value);
}

export function isAppearance(value: unknown): value is Appearance {
  return value === 'light' || value === 'dark';
}

/** The theme's entry; an unknown id stands for the first theme. */
export function themeInfo(id: string): ThemeInfo {
  return THEMES.find((theme) => theme.id === id) ?? THEMES[0];
}

/** "pure" follows the appearance; every other theme has its own flag; unknown ids are light. */
export function isDarkTheme(theme: string, appearance: string): boolean {
  if (theme === 'pure') return appearance === 'dark';
  return THEMES.find((entry) => entry.id === theme)?.dark ?? false;
}

// Page storage may be missing or refuse every access (disabled storage, sandboxed frames).
function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readKey(key: string): string | null {
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  try {
    pageStorage()?.setItem(key, value);
  } catch {
    // A refused write only means the choice lasts until the page reloads.
  }
}

export function readStoredTheme(): ThemeId {
  const stored = readKey(THEME_STORAGE_KEY);
  return isThemeId(stored) ? stored : DEFAULT_THEME;
}

export function storeTheme(theme: ThemeId): void {
  writeKey(THEME_STORAGE_KEY, theme);
}

export function readStoredAppearance(): Appearance {
  const stored = readKey(APPEARANCE_STORAGE_KEY);
  return isAppearance(stored) ? stored : DEFAULT_APPEARANCE;
}

export function storeAppearance(appearance: Appearance): void {
  writeKey(APPEARANCE_STORAGE_KEY, appearance);
}

export interface ThemeState {
  theme: ThemeId;
  appearance: Appearance;
}

/** The sun/moon control: pure flips its appearance, other themes swap between light and dark. */
export function toggledTheme(current: ThemeState): ThemeState {
  if (current.theme === 'pure') {
    return { theme: 'pure', appearance: current.appearance === 'dark' ? 'light' : 'dark' };
  }
  return isDarkTheme(current.theme, current.appearance)
    ? { theme: 'light', appearance: 'light' }
    : { theme: 'dark', appearance: 'dark' };
}
