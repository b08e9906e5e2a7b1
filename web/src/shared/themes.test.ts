import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  isDarkTheme,
  readStoredAppearance,
  readStoredTheme,
  storeAppearance,
  storeTheme,
  toggledTheme,
  type ThemeState,
} from './themes';

describe('theme toggle', () => {
  const rows: Array<[string, ThemeState, ThemeState]> = [
    ['obsidian-minimal goes light', { theme: 'obsidian-minimal', appearance: 'dark' }, { theme: 'light', appearance: 'light' }],
    ['light goes dark', { theme: 'light', appearance: 'light' }, { theme: 'dark', appearance: 'dark' }],
    ['dark goes light even with a light appearance', { theme: 'dark', appearance: 'light' }, { theme: 'light', appearance: 'light' }],
    ['pure dark flips to pure light', { theme: 'pure', appearance: 'dark' }, { theme: 'pure', appearance: 'light' }],
    ['pure light flips to pure dark', { theme: 'pure', appearance: 'light' }, { theme: 'pure', appearance: 'dark' }],
  ];
  it.each(rows)('%s', (_name, from, to) => {
    expect(toggledTheme(from)).toEqual(to);
  });
});

describe('dark themes', () => {
  it.each([
    ['pure', 'dark', true],
    ['pure', 'light', false],
    ['light', 'dark', false],
    ['aurora-glass', 'light', true],
    ['unknown-theme', 'dark', false],
  ])('%s with appearance %s is dark: %s', (theme, appearance, dark) => {
    expect(isDarkTheme(theme, appearance)).toBe(dark);
  });
});

describe('stored preferences', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    ['missing values', null, null, 'pure', 'light'],
    ['valid values', 'liquid-glass', 'dark', 'liquid-glass', 'dark'],
    ['invalid values', 'Dark', 'dim', 'pure', 'light'],
  ])('read %s', (_name, theme, appearance, expectedTheme, expectedAppearance) => {
    if (theme !== null) localStorage.setItem('quivra-theme-mode', theme);
    if (appearance !== null) localStorage.setItem('quivra-pure-appearance', appearance);
    expect(readStoredTheme()).toBe(expectedTheme);
    expect(readStoredAppearance()).toBe(expectedAppearance);
  });

  it('writes under the shared keys', () => {
    storeTheme('obsidian-minimal');
    storeAppearance('dark');
    expect(localStorage.getItem('quivra-theme-mode')).toBe('obsidian-minimal');
    expect(localStorage.getItem('quivra-pure-appearance')).toBe('dark');
  });

  const refusing = {
    'storage whose every call throws': {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    },
    'no storage at all': undefined,
  };

  it.each(Object.entries(refusing))('%s gives pure and light and drops writes', (_name, storage) => {
    vi.stubGlobal('localStorage', storage);
    expect(() => storeTheme('dark')).not.toThrow();
    expect(() => storeAppearance('dark')).not.toThrow();
    expect(readStoredTheme()).toBe('pure');
    expect(readStoredAppearance()).toBe('light');
  });

  it('survives a storage getter that throws', () => {
    const descriptor = Object.getOwnPropertyDescriptor(window, 'localStorage');
    Object.defineProperty(window, 'localStorage', {
      configurable: true,
      get: () => {
        throw new DOMException('blocked', 'SecurityError');
      },
    });
    try {
      storeTheme('dark');
      expect(readStoredTheme()).toBe('pure');
    } finally {
      if (descriptor) Object.defineProperty(window, 'localStorage', descriptor);
    }
  });
});
