// Renders the main window in the pure theme against a held host, with fake timers.

import { act, fireEvent, render } from '@testing-library/react';
import { StrictMode, useState } from 'react';
import { vi } from 'vitest';
import type { ThemeId } from '../shared/themes';
import { DesktopView } from '../views/DesktopView';
import { answerFrom, installHeldHost, settle, type HeldHost } from './heldHost';
import { MOUNT_ANSWERS, type Answers } from './mountWorkbench';

function Window() {
  const [theme, setTheme] = useState<ThemeId>('pure');
  return <DesktopView theme={theme} appearance="light" onChooseTheme={setTheme} onToggleTheme={() => {}} />;
}

export async function showPure(answers: Answers = {}, withHost = true): Promise<HeldHost> {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'setImmediate', 'clearImmediate'],
  });
  const host = installHeldHost(answerFrom({ ...MOUNT_ANSWERS, ...answers }));
  if (!withHost) delete (globalThis as Record<string, unknown>).__QUIVRA_HOST__;
  render(
    <StrictMode>
      <Window />
    </StrictMode>,
  );
  await settle();
  return host;
}

export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  await settle();
}

export async function click(element: HTMLElement): Promise<void> {
  await act(async () => {
    fireEvent.click(element);
  });
  await settle();
}

export async function change(element: HTMLElement, value: string): Promise<void> {
  await act(async () => {
    fireEvent.change(element, { target: { value } });
  });
  await settle();
}
