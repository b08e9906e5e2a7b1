import { render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PAGE_READY_ATTRIBUTE } from '../shared/pageReady';
import type { ThemeId } from '../shared/themes';
import { HOLD, answerFrom, installHeldHost, settle, type HeldHost } from '../testing/heldHost';
import { MOUNT_ANSWERS } from '../testing/mountWorkbench';
import * as records from '../testing/records';
import { DesktopView } from './DesktopView';

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

async function showHeld(theme: ThemeId): Promise<HeldHost> {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setImmediate', 'clearImmediate'] });
  const host = installHeldHost(answerFrom({ ...MOUNT_ANSWERS, get_desktop_status: HOLD }));
  render(
    <StrictMode>
      <DesktopView theme={theme} appearance="light" onChooseTheme={() => {}} onToggleTheme={() => {}} />
    </StrictMode>,
  );
  await settle();
  return host;
}

const marked = () => document.querySelector(`[${PAGE_READY_ATTRIBUTE}]`);

// The pure layout's status pill; the five-section layout's operating mode line.
const statusText = (theme: ThemeId) =>
  document.querySelector(theme === 'pure' ? '.pure-status' : '[role="status"]')?.textContent ?? '';

describe('main window marked ready to show', () => {
  it.each([
    { theme: 'pure', firstRun: true, dialog: true },
    { theme: 'pure', firstRun: false, dialog: false },
    { theme: 'dark', firstRun: true, dialog: false },
  ] as const)('$theme, first run $firstRun: only once the first status shows', async ({ theme, firstRun, dialog }) => {
    if (!firstRun) localStorage.setItem('quivra-onboarding-completed-v1', '1');
    const host = await showHeld(theme);
    expect(host.pending('get_desktop_status')).not.toHaveLength(0);
    expect(marked()).toBeNull();
    for (const call of host.pending('get_desktop_status')) await host.answer(call, records.status());
    expect(marked()).not.toBeNull();
    expect(statusText(theme)).toMatch(theme === 'pure' ? /Protected/ : /Mode 2 Active/);
    // The dialog is already in the marked page, not a render later.
    expect(marked()?.querySelector('dialog[open]') !== null).toBe(dialog);
  });

  it.each(['pure', 'dark'] as const)('%s: once the refused first status shows its error', async (theme) => {
    const host = await showHeld(theme);
    for (const call of host.pending('get_desktop_status')) await host.fail(call, 'Status task join error: cancelled');
    expect(marked()).not.toBeNull();
    expect(screen.getByText('Status task join error: cancelled')).toBeTruthy();
  });
});
