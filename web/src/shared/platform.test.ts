import { describe, expect, it } from 'vitest';
import { isMacPlatform, pasteKeyLabel, printKeyLabel } from './platform';

describe('platform decision', () => {
  it.each([
    ['no status yet', null, true],
    ['a status without os', {}, true],
    ['macos', { os: 'macos' }, true],
    ['the browser preview on a Mac', { os: 'macos (preview)' }, true],
    ['darwin in capitals', { os: 'Darwin' }, true],
    ['MacOS mixed case', { os: 'MacOS' }, true],
    ['linux', { os: 'linux' }, false],
    ['the browser preview on Windows', { os: 'windows (preview)' }, false],
  ])('%s', (_name, status, mac) => {
    expect(isMacPlatform(status)).toBe(mac);
    expect(pasteKeyLabel(status)).toBe(mac ? '⌘V' : 'Ctrl+V');
    expect(printKeyLabel(status)).toBe(mac ? '⌘P' : 'Ctrl+P');
  });
});
