import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ThemeId } from '../../shared/themes';
import { HOLD, answerFrom, installHeldHost, settle, type HeldHost } from '../../testing/heldHost';
import { MOUNT_ANSWERS, type Answers } from '../../testing/mountWorkbench';
import * as records from '../../testing/records';
import { DesktopView } from '../DesktopView';

afterEach(() => {
  vi.useRealTimers();
});

async function showWorkbench(answers: Answers = {}, theme: ThemeId = 'dark'): Promise<HeldHost> {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setImmediate', 'clearImmediate'] });
  const host = installHeldHost(answerFrom({ ...MOUNT_ANSWERS, ...answers }));
  render(
    <StrictMode>
      <DesktopView theme={theme} appearance="dark" onChooseTheme={() => {}} onToggleTheme={() => {}} />
    </StrictMode>,
  );
  await settle();
  return host;
}

const REFUSAL = 'Fail-closed: input exceeds 512 KB local cap';
const refuse = () => {
  throw REFUSAL;
};

const rail = () => screen.getByRole('navigation', { name: 'Quivra Desktop navigation' });
const title = () => screen.getByRole('heading', { level: 1 }).textContent;

async function click(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
  });
  await settle();
}

async function openSection(label: RegExp) {
  await click(within(rail()).getByRole('button', { name: label }));
}

describe('five-section layout', () => {
  it('shows the host platform and shortcut texts as given', async () => {
    await showWorkbench({ list_clipboard_history: [records.historyEntry(), records.historyEntry({ id: 'clip-2' })] });
    const navigation = within(rail());
    expect(navigation.getByText('OS: linux')).toBeTruthy();
    expect(navigation.getByText('RAM: 0 keys · 2 clips')).toBeTruthy();
    expect(navigation.getByText('Egress: 0 bytes')).toBeTruthy();
    expect(navigation.getByText('v0.1.6')).toBeTruthy();
    expect(navigation.getByText('Manual Ctrl+Shift+V / Ctrl+Shift+R')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Scrub Clipboard \(Ctrl\+Shift\+V\)/ })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Rehydrate \(Ctrl\+Shift\+R\)/ })).toBeTruthy();
    expect(title()).toBe('01 · CLIPBOARD SHIELD');
    expect(screen.getByRole('status').textContent).toBe(
      'Mode 2 Active: Auto-Shield Clipboard Manager · Auto-Rehydrate ready',
    );
  });

  it('falls back to the Mac glyphs and "local" only while no status is held', async () => {
    await showWorkbench({ get_desktop_status: HOLD });
    expect(within(rail()).getByText('OS: local')).toBeTruthy();
    expect(within(rail()).getByText('Manual ⌘⇧V / ⌘⇧R')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Ready');
  });

  it('counts every history entry in the rail badge while a filter hides some', async () => {
    await showWorkbench({
      list_clipboard_history: [
        records.historyEntry({ id: 'clip-1', pinned: true, safeTwin: 'pinned one' }),
        records.historyEntry({ id: 'clip-2', safeTwin: 'Konto [IBAN_1]' }),
        records.historyEntry({ id: 'clip-3', kind: 'clean', detectedKinds: [], safeTwin: 'plain' }),
      ],
    });
    await openSection(/^02/);
    expect(title()).toBe('02 · CLIPBOARD MANAGER');
    await click(screen.getByRole('button', { name: 'Pinned' }));
    expect(screen.getAllByText(/pinned one|Konto|plain/).map((node) => node.textContent)).toEqual(['pinned one']);
    expect(within(rail()).getByRole('button', { name: /^02/ }).textContent).toContain('3');
    await click(screen.getByRole('button', { name: 'All' }));
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'plain' } });
    expect(screen.getAllByText(/pinned one|Konto|plain/).map((node) => node.textContent)).toEqual(['plain']);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'nothing like it' } });
    expect(screen.getByText(/No clipboard entries match this filter yet/)).toBeTruthy();
  });

  it('shows history texts and app names as text only', async () => {
    const markup = '<img src=x onerror="window.__ran=1"><b>bold</b>';
    await showWorkbench({ list_clipboard_history: [records.historyEntry({ safeTwin: markup, sourceApp: markup })] });
    await openSection(/^02/);
    expect(screen.getAllByText(markup)).toHaveLength(2);
    expect(document.querySelector('img, b')).toBeNull();
  });

  it('keeps the shred armed across sections and has no cancel', async () => {
    const host = await showWorkbench({ shred_vault: () => records.status({ vaultShredded: true }) });
    await openSection(/^03/);
    await click(screen.getByRole('button', { name: 'Crypto-Shred RAM' }));
    expect(host.names()).not.toContain('shred_vault');
    await openSection(/^01/);
    await openSection(/^03/);
    expect(screen.queryByRole('button', { name: /cancel/i })).toBeNull();
    await click(screen.getByRole('button', { name: 'Confirm Crypto-Shred' }));
    expect(host.names()).toContain('shred_vault');
    expect(screen.getByRole('heading', { name: 'Vault Zeroized (HTTP 410 Gone)' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Allocate Fresh Vault' })).toBeTruthy();
  });

  it('generates the receipt on the first visit of section 05 only', async () => {
    const host = await showWorkbench({ export_compliance_receipt: '# Quivra receipt' });
    await openSection(/^05/);
    expect(screen.getByText('# Quivra receipt')).toBeTruthy();
    await openSection(/^01/);
    await openSection(/^05/);
    expect(host.callsOf('export_compliance_receipt')).toHaveLength(1);
    await click(screen.getByRole('button', { name: 'Refresh Receipt' }));
    expect(host.callsOf('export_compliance_receipt')).toHaveLength(2);
  });

  it('scans typed text once after the pause and shows the result with its chips', async () => {
    const host = await showWorkbench({
      sanitize_text: () =>
        records.scanAnswer('Bitte überweisen an [IBAN_1].', {
          spans: [{ placeholder: '[IBAN_1]', kind: 'IBAN', layer: 'L1', validator: 'MOD-97' }],
        }),
    });
    const editor = screen.getByRole('textbox', { name: 'Raw clipboard text' });
    for (const value of ['B', 'Bi', 'Bitte überweisen an CH93 0076 2011 6238 5295 7.']) {
      fireEvent.change(editor, { target: { value } });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(40);
      });
    }
    await act(async () => {
      await vi.advanceTimersByTimeAsync(90);
    });
    await settle();
    expect(host.callsOf('sanitize_text').map((call) => call.args?.input)).toEqual([
      'Bitte überweisen an CH93 0076 2011 6238 5295 7.',
    ]);
    expect(screen.getByText('Bitte überweisen an [IBAN_1].')).toBeTruthy();
    expect(screen.getByTitle('L1 · MOD-97').textContent).toBe('[IBAN_1] · L1');
    expect(screen.getByRole('button', { name: /Copy Safe Text/ })).toHaveProperty('disabled', false);
  });

  it('shows a blocked result with its reason and no copy', async () => {
    await showWorkbench({
      sanitize_text: () => records.scanAnswer('', { blocked: true, blockReason: 'Layer-7 Fail-Closed: Art. 47 BankG' }),
    });
    await click(screen.getByRole('button', { name: 'Re-scan' }));
    expect(screen.getByText('02 · BLOCKED BY LAYER-7 FAIL-CLOSED')).toBeTruthy();
    expect(screen.getByText('Layer-7 Fail-Closed: Art. 47 BankG')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Copy Safe Text/ })).toHaveProperty('disabled', true);
  });

  it('opens a file dropped on either pane, whatever its type', async () => {
    const host = await showWorkbench({ sanitize_text: () => records.scanAnswer('[EMAIL_1]') });
    const file = new File(['mail: a@b.ch'], 'notes.bin', { type: 'application/octet-stream' });
    const pane = screen.getByText('02 · SAFE EGRESS (READY FOR CHATGPT / CLAUDE)').closest('div.qv-desktop-pane');
    await act(async () => {
      fireEvent.drop(pane as Element, { dataTransfer: { files: [file], types: ['Files'] } });
      await vi.advanceTimersByTimeAsync(10);
    });
    await settle();
    expect(host.callsOf('sanitize_text').map((call) => call.args?.input)).toEqual(['mail: a@b.ch']);
    expect(screen.getByText('RAW FILE · notes.bin')).toBeTruthy();
  });

  it.each([
    { name: /^Rehydrate Locally/, section: /^03/, answers: { rehydrate_text: refuse }, card: 'Restore AI Replies Safely' },
    {
      name: 'Stop',
      section: /^01/,
      answers: {
        get_local_engines_status: records.engines({
          gliner2: records.engine({ installed: true, running: true, managedByQuivra: true, phase: 'running' }),
        }),
        stop_local_engine: refuse,
      },
      card: 'Tier 2 · GLiNER2 / Local NER',
    },
  ])('shows a refused $name in its card and in the header line', async ({ name, section, answers, card }) => {
    await showWorkbench(answers);
    await openSection(section);
    await click(screen.getByRole('button', { name }));
    const place = screen.getByText(card).closest('section, .qv-desktop-tier') as HTMLElement;
    expect(within(place).getByText(REFUSAL)).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe(REFUSAL);
  });

  it('collapses the rail to icons and expands it again', async () => {
    await showWorkbench();
    await click(screen.getByRole('button', { name: 'Collapse navigation rail' }));
    expect(within(rail()).queryByText('OPERATING MODE')).toBeNull();
    expect(within(rail()).getByRole('button', { name: 'App & Domain Rules' })).toBeTruthy();
    expect(within(rail()).queryByText('OS: linux')).toBeNull();
    expect(within(rail()).getByRole('button', { name: 'Switch to light mode' })).toBeTruthy();
    await click(screen.getByRole('button', { name: 'Expand navigation rail' }));
    expect(within(rail()).getByText('OPERATING MODE')).toBeTruthy();
  });

  it('offers the Ollama models only while Ollama is live and chosen or automatic', async () => {
    const base = records.status();
    await showWorkbench({
      get_desktop_status: () =>
        records.status({
          tierStatus: { ...base.tierStatus, tier3OllamaLive: true, tier3OllamaModels: ['lfm3', 'qwen3'] },
        }),
    });
    const models = screen.getByRole('combobox', { name: 'Local Ollama Model' });
    expect([...models.querySelectorAll('option')].map((option) => option.textContent)).toEqual([
      'Auto (lfm3)',
      'lfm3',
      'qwen3',
    ]);
  });
});
