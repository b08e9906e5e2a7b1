import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ClipboardHistoryDto, HudContext } from '../../api/types';
import type { ThemeId } from '../../shared/themes';
import { installFrames } from '../../testing/frames';
import { HOLD, answerFrom, installHeldHost, settle, type HeldHost } from '../../testing/heldHost';
import * as records from '../../testing/records';
import { HudView } from './HudView';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const entries = {
  scrubbed: records.historyEntry({ id: 'clip-3', safeTwin: 'Konto [IBAN_1]', detectedKinds: ['IBAN'] }),
  clean: records.historyEntry({ id: 'clip-2', kind: 'clean', safeTwin: 'Hello', detectedKinds: [], sourceApp: 'Mail' }),
  blocked: records.historyEntry({
    id: 'clip-1',
    kind: 'blocked',
    safeTwin: '[BLOCKED]',
    detectedKinds: ['FAIL_CLOSED'],
    hasDistinctReal: false,
  }),
};

interface Shown {
  host: HeldHost;
  search: HTMLElement;
  toggleTheme: ReturnType<typeof vi.fn>;
}

async function showHud(
  options: { history?: ClipboardHistoryDto[]; context?: Partial<HudContext>; answers?: Record<string, unknown>; theme?: ThemeId; host?: boolean } = {},
): Promise<Shown> {
  const history = options.history ?? [entries.scrubbed, entries.clean, entries.blocked];
  const context = records.hudContext(history, options.context);
  const host = installHeldHost(
    answerFrom({
      get_hud_context: () => context,
      toggle_pin_history: () => history,
      hide_quick_paste_hud: null,
      ...options.answers,
    }),
  );
  if (options.host === false) delete (globalThis as Record<string, unknown>).__QUIVRA_HOST__;
  const toggleTheme = vi.fn();
  render(
    <StrictMode>
      <HudView theme={options.theme ?? 'dark'} appearance="dark" onToggleTheme={toggleTheme} />
    </StrictMode>,
  );
  await settle();
  return { host, search: screen.getByRole('combobox'), toggleTheme };
}

const rowNames = () =>
  screen
    .queryAllByRole('row')
    .map((row) => row.id)
    .filter((id) => id !== '');
const currentRow = () => screen.getAllByRole('row').find((row) => row.getAttribute('aria-selected') === 'true');
const sent = (host: HeldHost, cmd: string) => host.callsOf(cmd).map((call) => call.args);

async function press(key: string, init: KeyboardEventInit = {}) {
  await act(async () => {
    fireEvent.keyDown(document.activeElement ?? document.body, { key, ...init });
  });
  await settle();
}

describe('quick-paste window', () => {
  it('with an empty history lists nothing and sends nothing for its keys', async () => {
    const { host } = await showHud({ history: [] });
    expect(screen.getByText('No matching clipboard items in volatile RAM.')).toBeTruthy();
    expect(screen.getByText('0 items')).toBeTruthy();
    for (const [key, init] of [['ArrowDown'], ['ArrowUp'], ['Enter'], ['p', { ctrlKey: true }], ['P', { metaKey: true }]] as const) {
      await press(key, init);
    }
    expect(host.names().filter((cmd) => cmd !== 'get_hud_context')).toEqual([]);
  });

  it('announces the search field as a combobox over the grid, pointing at the current row', async () => {
    const { search } = await showHud();
    expect(search.getAttribute('aria-controls')).toBe('quivra-hud-grid');
    expect(search.getAttribute('aria-expanded')).toBe('true');
    expect(search.getAttribute('aria-autocomplete')).toBe('list');
    expect(search.getAttribute('aria-activedescendant')).toBe('hud-row-item-clip-3');
    expect(screen.getByRole('grid', { name: 'Quivra RAM clipboard history' }).id).toBe('quivra-hud-grid');
    expect(document.activeElement).toBe(search);
    const blockedRow = document.getElementById('hud-row-item-clip-1');
    expect(blockedRow?.getAttribute('aria-disabled')).toBe('true');
    expect(within(currentRow() as HTMLElement).getByText('↩ Safe Twin')).toBeTruthy();
  });

  it('filters by detected kind in any letter case and lists pinned entries first', async () => {
    const pinned = records.historyEntry({ id: 'clip-9', pinned: true, kind: 'clean', detectedKinds: [], safeTwin: 'kept' });
    const { search } = await showHud({ history: [entries.scrubbed, entries.clean, pinned] });
    expect(rowNames()).toEqual(['hud-row-item-clip-9', 'hud-row-item-clip-3', 'hud-row-item-clip-2']);
    fireEvent.change(search, { target: { value: 'iban' } });
    expect(rowNames()).toEqual(['hud-row-item-clip-3']);
    expect(screen.getByText('1 items')).toBeTruthy();
  });

  it('wraps the arrows round the list and keeps the row 6 px inside on the next frame', async () => {
    const frames = installFrames();
    const { search } = await showHud();
    const grid = screen.getByRole('grid');
    let scrollTop = 0;
    Object.defineProperty(grid, 'scrollTop', { get: () => scrollTop, set: (value: number) => (scrollTop = value) });
    Object.defineProperty(grid, 'clientHeight', { value: 100 });
    grid.getBoundingClientRect = () => ({ top: 0, height: 100 }) as DOMRect;
    for (const [index, id] of rowNames().entries()) {
      const row = document.getElementById(id) as HTMLElement;
      row.getBoundingClientRect = () => ({ top: index * 60 - scrollTop, height: 60 }) as DOMRect;
    }
    frames.run();
    await press('ArrowUp');
    expect(search.getAttribute('aria-activedescendant')).toBe('hud-row-item-clip-1');
    expect(scrollTop).toBe(0);
    frames.run();
    expect(scrollTop).toBe(120 + 60 + 6 - 100);
    await press('ArrowDown');
    expect(search.getAttribute('aria-activedescendant')).toBe('hud-row-item-clip-3');
    frames.run();
    expect(scrollTop).toBe(0);
  });

  it('toggles the pin, not a paste, for Enter on the Pin button, and gives the focus back', async () => {
    const { host, search } = await showHud();
    const user = userEvent.setup();
    const pin = within(document.getElementById('hud-row-item-clip-2') as HTMLElement).getByRole('button', {
      name: 'Pin',
    });
    pin.focus();
    await user.keyboard('{Enter}');
    await settle();
    expect(sent(host, 'toggle_pin_history')).toEqual([{ id: 'clip-2' }]);
    expect(host.callsOf('hud_paste_entry')).toEqual([]);
    expect(screen.getByRole('status').textContent).toBe('Updated pinned status in volatile RAM');
    expect(document.activeElement).toBe(search);
  });

  it('forces the safe twin with Shift+Enter for a trusted target', async () => {
    const { host } = await showHud({
      context: { targetTrustedLocal: true, targetRoute: 'passthrough' },
      answers: { hud_paste_entry: 'Armed Safe Twin for Word (⌘V / Ctrl+V to paste)' },
    });
    expect(within(currentRow() as HTMLElement).getByText('↩ Enriched Real')).toBeTruthy();
    await press('Enter', { shiftKey: true });
    expect(sent(host, 'hud_paste_entry')).toEqual([{ id: 'clip-3', forceSafeTwin: true }]);
  });

  it('refuses a blocked entry in the view for click, Enter and Shift+Enter, but pins it', async () => {
    const { host, search } = await showHud({ history: [entries.blocked, entries.clean] });
    fireEvent.click(document.getElementById('hud-row-item-clip-1') as HTMLElement);
    await settle();
    await press('Enter');
    await press('Enter', { shiftKey: true });
    expect(host.callsOf('hud_paste_entry')).toEqual([]);
    expect(screen.getByRole('status').textContent).toBe('Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).');
    expect(screen.getByRole('status').getAttribute('data-error')).toBe('true');
    search.focus();
    await press('p', { ctrlKey: true });
    expect(sent(host, 'toggle_pin_history')).toEqual([{ id: 'clip-1' }]);
  });

  it('sends one paste for Enter pressed twice before the answer', async () => {
    const { host } = await showHud({ answers: { hud_paste_entry: HOLD } });
    await press('Enter');
    await press('Enter');
    expect(host.callsOf('hud_paste_entry')).toHaveLength(1);
    await host.answer('hud_paste_entry', 'Armed Safe Twin for Word (⌘V / Ctrl+V to paste)');
    await press('Enter');
    expect(host.callsOf('hud_paste_entry')).toHaveLength(2);
  });

  it('closes on Escape and starts clean when the host opens it again', async () => {
    const { host, search } = await showHud();
    const frames = installFrames();
    fireEvent.change(search, { target: { value: 'hello' } });
    await press('Escape');
    expect(screen.getByRole('status').textContent).toBe('HUD closed');
    expect(host.callsOf('hide_quick_paste_hud')).toHaveLength(1);
    search.blur();
    await host.emit('quivra://hud-opened', null);
    frames.run();
    expect((search as HTMLInputElement).value).toBe('');
    expect(screen.getByRole('status').textContent).toBe('');
    expect(search.getAttribute('aria-activedescendant')).toBe('hud-row-item-clip-3');
    expect(document.activeElement).toBe(search);
    expect(host.callsOf('get_hud_context').length).toBeGreaterThan(1);
  });

  it.each([
    { theme: 'pure' as ThemeId, shown: 'Ready to paste into Word.' },
    { theme: 'dark' as ThemeId, shown: 'Armed Safe Twin for Word (⌘V / Ctrl+V to paste)' },
  ])('confirms a paste in the $theme theme', async ({ theme, shown }) => {
    await showHud({ theme, answers: { hud_paste_entry: 'Armed Safe Twin for Word (⌘V / Ctrl+V to paste)' } });
    await press('Enter');
    expect(screen.getByRole('status').textContent).toBe(shown);
  });

  it.each([
    { name: 'a rejection text', reason: 'error:  boom' },
    { name: 'an error object', reason: new Error('boom') },
  ])('shows $name without its prefix', async ({ reason }) => {
    await showHud({
      answers: {
        hud_paste_entry: () => {
          throw reason;
        },
      },
    });
    await press('Enter');
    expect(screen.getByRole('status').textContent).toBe('boom');
  });

  it('keeps the selection while the list scrolls under a resting pointer', async () => {
    const { search } = await showHud();
    const clean = document.getElementById('hud-row-item-clip-2') as HTMLElement;
    const blocked = document.getElementById('hud-row-item-clip-1') as HTMLElement;
    fireEvent.mouseMove(clean, { clientX: 40, clientY: 80 });
    expect(search.getAttribute('aria-activedescendant')).toBe('hud-row-item-clip-2');
    fireEvent.mouseMove(blocked, { clientX: 40, clientY: 80 });
    expect(search.getAttribute('aria-activedescendant')).toBe('hud-row-item-clip-2');
    fireEvent.mouseMove(blocked, { clientX: 40, clientY: 84 });
    expect(search.getAttribute('aria-activedescendant')).toBe('hud-row-item-clip-1');
  });

  it('ignores keys while an input method composes', async () => {
    const { host, search } = await showHud();
    await press('ArrowDown', { isComposing: true });
    await press('Enter', { isComposing: true });
    await press('Escape', { keyCode: 229 });
    expect(search.getAttribute('aria-activedescendant')).toBe('hud-row-item-clip-3');
    expect(host.names().filter((cmd) => cmd !== 'get_hud_context')).toEqual([]);
  });

  it('returns the focus to the search field after the theme toggle', async () => {
    const { search, toggleTheme } = await showHud();
    const toggle = screen.getByRole('button', { name: 'Switch to light mode' });
    toggle.focus();
    fireEvent.click(toggle);
    expect(toggleTheme).toHaveBeenCalledOnce();
    expect(document.activeElement).toBe(search);
  });

  it.each([
    { name: 'a Linux target', os: 'linux', key: 'Ctrl+P' },
    { name: 'a Mac target', os: 'macos', key: '⌘P' },
  ])('names the pin key for $name', async ({ os, key }) => {
    await showHud({ context: { targetApp: { identifier: '', name: 'External App', os } } });
    expect(screen.getByRole('contentinfo').textContent).toContain(`${key} Pin`);
  });

  it('offers demo targets to switch between only without the host', async () => {
    await showHud();
    expect(screen.queryByRole('button', { name: 'Switch App' })).toBeNull();
    expect(screen.getByText('Word · SAFE TWIN')).toBeTruthy();
  });

  it('cycles the demo targets without the host', async () => {
    // The in-page preview guesses the platform from the user agent; make it a Mac.
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)');
    await showHud({ host: false, answers: {} });
    const switchApp = screen.getByRole('button', { name: 'Switch App' });
    const badges: string[] = [];
    for (let turn = 0; turn < 4; turn += 1) {
      badges.push(screen.getByTitle(/ · /).textContent ?? '');
      fireEvent.click(switchApp);
    }
    expect(badges).toEqual([
      'Chrome (ChatGPT) · SAFE TWIN',
      'Microsoft Word · REAL DATA',
      'VESKA Local Chat · REAL DATA',
      'Cursor AI (Fail-Closed) · FAIL-CLOSED',
    ]);
    expect(screen.getByText('⌘P')).toBeTruthy();
  });
});
