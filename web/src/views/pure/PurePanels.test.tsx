import { screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HOLD } from '../../testing/heldHost';
import { installFrames } from '../../testing/frames';
import * as records from '../../testing/records';
import { advance, change, click, showPure } from '../../testing/showPure';

beforeEach(() => {
  localStorage.setItem('quivra-onboarding-completed-v1', '1');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  localStorage.clear();
});

const nav = () => screen.getByRole('navigation', { name: 'Workspace navigation' });
const open = (name: string) => click(within(nav()).getByRole('button', { name }));

describe('pure layout: history', () => {
  const entries = [
    records.historyEntry({ id: 'a', kind: 'scrubbed', hasDistinctReal: true, safeTwin: 'Konto [IBAN_1]', sourceApp: 'Microsoft Word', detectedKinds: ['IBAN'] }),
    records.historyEntry({ id: 'b', kind: 'clean', hasDistinctReal: false, safeTwin: 'plain note', sourceApp: 'Terminal', detectedKinds: [] }),
    records.historyEntry({ id: 'c', kind: 'blocked', hasDistinctReal: true, safeTwin: 'blocked secret', sourceApp: 'Slack', detectedKinds: ['SECRET'] }),
  ];

  it('offers copies by kind and the original only where one differs', async () => {
    await showPure({ list_clipboard_history: entries });
    await open('History');
    const buttons = screen.getAllByRole('article').map((item) =>
      within(item).getAllByRole('button').map((button) => button.textContent),
    );
    expect(buttons).toEqual([
      ['Pin', 'Copy protected text', 'Copy original', 'Delete'],
      ['Pin', 'Copy text', 'Delete'],
      ['Pin', 'Delete'],
    ]);
  });

  it('searches the joined fields and copies with a fixed notice', async () => {
    const host = await showPure({ list_clipboard_history: entries, copy_history_entry: 'Copied entry a' });
    await open('History');
    await change(screen.getByRole('searchbox', { name: 'Search history' }), 'word iban');
    expect(screen.getAllByRole('article').map((item) => item.dataset.kind)).toEqual(['scrubbed']);
    await click(screen.getByRole('button', { name: 'Copy original' }));
    expect(host.callsOf('copy_history_entry').map((call) => call.args)).toEqual([{ id: 'a', useSafeTwin: false }]);
    expect(screen.getByRole('status').textContent).toContain('Original copied to clipboard.');
    await change(screen.getByRole('searchbox'), 'nothing like it');
    expect(screen.getByText('No matching clips.')).toBeTruthy();
  });
});

describe('pure layout: vault', () => {
  it('keeps "Restore locally" off for a blank reply', async () => {
    await showPure();
    await open('Vault');
    const reply = screen.getByLabelText('Reply with tokens');
    await change(reply, '   ');
    expect(screen.getByRole('button', { name: 'Restore locally' }).hasAttribute('disabled')).toBe(true);
    await change(reply, 'Hallo [PERSON_1]');
    expect(screen.getByRole('button', { name: 'Restore locally' }).hasAttribute('disabled')).toBe(false);
  });

  it('shreds in two steps and hides the restorer afterwards', async () => {
    const host = await showPure({ shred_vault: records.status({ vaultShredded: true }) });
    await open('Vault');
    await click(screen.getByRole('button', { name: 'Crypto-Shred' }));
    expect(screen.getByRole('alert').textContent).toContain('Confirm to erase');
    await click(screen.getByRole('button', { name: 'Confirm Crypto-Shred' }));
    expect(host.callsOf('shred_vault')).toHaveLength(1);
    expect(screen.getByRole('heading', { name: 'Vault erased' })).toBeTruthy();
    expect(screen.queryByText('Restore a reply')).toBeNull();
    expect(screen.getByRole('button', { name: 'Start fresh vault' })).toBeTruthy();
  });
});

describe('pure layout: settings', () => {
  it('copies the receipt through the host instead of downloading it', async () => {
    const host = await showPure({ export_compliance_receipt: '# Receipt', copy_text_local: null });
    const createUrl = vi.fn();
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: createUrl }));
    await open('Settings');
    await click(screen.getByRole('button', { name: 'Export Receipt' }));
    expect(host.callsOf('copy_text_local').map((call) => call.args)).toEqual([{ text: '# Receipt', concealFromHistory: true }]);
    expect(screen.getByRole('status').textContent).toContain('Receipt copied as Markdown.');
    expect(createUrl).not.toHaveBeenCalled();
  });

  it.each([
    ['Display duration', '5000', { overlayNotifications: { durationMs: 5000 } }],
    ['Popup position', 'top_left', { overlayNotifications: { position: 'top_left' } }],
    ['Protection policy', 'fail_closed', { policyMode: 'fail_closed' }],
  ])('sends only the changed value of %s', async (label, value, settings) => {
    const host = await showPure({ set_shield_settings: HOLD });
    await open('Settings');
    await change(screen.getByRole('combobox', { name: label }), value);
    expect(host.callsOf('set_shield_settings').map((call) => call.args)).toEqual([{ settings }]);
  });

  it('draws switches as checkboxes with the switch role', async () => {
    const host = await showPure({ set_shield_settings: HOLD });
    await open('Settings');
    const shield = screen.getByRole('switch', { name: 'Clipboard shield' });
    expect(shield.getAttribute('type')).toBe('checkbox');
    await click(shield);
    expect(host.callsOf('set_shield_settings').map((call) => call.args)).toEqual([{ settings: { shieldArmed: false } }]);
  });

  it('switches to the five-section layout from Appearance, keeping the text and result', async () => {
    await showPure({ sanitize_text: records.scanAnswer('Konto [IBAN_1]') });
    await change(screen.getByPlaceholderText('Paste or type your text here…'), 'Konto CH93');
    await advance(65);
    expect(screen.getByText('Konto [IBAN_1]')).toBeTruthy();
    await open('Settings');
    await change(screen.getByRole('combobox', { name: 'Desktop theme' }), 'dark');
    await click(within(screen.getByRole('navigation', { name: 'Quivra Desktop navigation' })).getByRole('button', { name: /^01/ }));
    expect(screen.getAllByText(/IBAN_1/).length).toBeGreaterThan(0);
    expect((screen.getByRole('textbox', { name: 'Raw clipboard text' }) as HTMLTextAreaElement).value).toBe('Konto CH93');
  });
});

const REFUSAL = 'Fail-closed: input exceeds 512 KB local cap';
const refuse = () => {
  throw REFUSAL;
};
const managedGliner = records.engines({
  gliner2: records.engine({ installed: true, running: true, managedByQuivra: true, phase: 'running' }),
});

describe('pure layout: refused commands', () => {
  it.each([
    {
      name: 'Restore locally',
      answers: { rehydrate_text: refuse },
      reach: async () => {
        await open('Vault');
        await change(screen.getByLabelText('Reply with tokens'), 'Hallo [PERSON_1]');
      },
    },
    {
      name: 'Stop',
      answers: { get_local_engines_status: managedGliner, stop_local_engine: refuse },
      reach: () => click(screen.getByRole('button', { name: 'Engines' })),
    },
  ])('shows a refused "$name" beside the button and in the notice', async ({ name, answers, reach }) => {
    await showPure(answers);
    await reach();
    await click(screen.getByRole('button', { name }));
    const button = screen.getByRole('button', { name });
    const place = button.closest('.pure-row, details') as HTMLElement;
    expect(within(place).getByText(REFUSAL)).toBeTruthy();
    expect(screen.getByRole('status').textContent).toContain(REFUSAL);
  });
});

describe('pure layout: engines panel', () => {
  it('scrolls the page two frames after opening to 24 px above the panel, and closing cancels it', async () => {
    const frames = installFrames();
    await showPure();
    const page = screen.getByRole('main');
    const scrollTo = vi.fn();
    page.scrollTo = scrollTo;
    page.scrollTop = 100;
    vi.spyOn(page, 'getBoundingClientRect').mockReturnValue({ top: 80 } as DOMRect);
    const engines = screen.getByRole('button', { name: 'Engines' });
    await click(engines);
    vi.spyOn(document.getElementById('pure-engines') as HTMLElement, 'getBoundingClientRect').mockReturnValue({ top: 500 } as DOMRect);
    frames.run();
    expect(scrollTo).not.toHaveBeenCalled();
    frames.run();
    expect(scrollTo).toHaveBeenCalledWith({ top: 496, behavior: 'smooth' });

    scrollTo.mockClear();
    await click(engines);
    await click(engines);
    frames.run();
    await click(engines);
    frames.run();
    frames.run();
    expect(scrollTo).not.toHaveBeenCalled();
  });

  it('offers only "Install" for the Ollama row on Linux, under the title "Semantic backend"', async () => {
    await showPure({
      get_local_engines_status: records.engines({ ollamaLfm3: records.engine({ installed: true, phase: 'stopped' }) }),
    });
    await click(screen.getByRole('button', { name: 'Engines' }));
    const panel = screen.getByRole('region', { name: 'Engines' });
    const row = within(panel).getByText('Ollama (LFM3)').closest('.pure-row') as HTMLElement;
    expect(within(row).getAllByRole('button').map((button) => button.textContent)).toEqual(['Install']);
    expect(within(panel).getByText('Semantic backend', { selector: 'summary' })).toBeTruthy();
    expect(within(panel).queryByRole('option', { name: 'LFM3 MLX (Apple Silicon)' })).toBeNull();
  });
});
