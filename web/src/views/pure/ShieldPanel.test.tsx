import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DesktopStatus } from '../../api/types';
import { HOLD, answerFrom, settle } from '../../testing/heldHost';
import { MOUNT_ANSWERS } from '../../testing/mountWorkbench';
import * as records from '../../testing/records';
import { advance, click, showPure } from '../../testing/showPure';

beforeEach(() => {
  localStorage.setItem('quivra-onboarding-completed-v1', '1');
});

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

function statusWith(tiers: Partial<DesktopStatus['tiers']>, overrides: Partial<DesktopStatus> = {}): DesktopStatus {
  const base = records.status(overrides);
  return { ...base, tiers: { ...base.tiers, ...tiers } };
}

async function type(text: string) {
  await act(async () => {
    fireEvent.change(screen.getByPlaceholderText('Paste or type your text here…'), { target: { value: text } });
  });
  await settle();
}

const output = () => screen.getByRole('region', { name: 'Output' });
const pill = () => screen.getByRole('button', { name: /Loading|Shredded|All Off|Unredacted$|Protected$|Paused/, description: /Switch to/ });
const copyButton = () => screen.getByRole('button', { name: /^(Copy|Copied|Scanning)/ });

describe('pure layout: shield', () => {
  it('shows all tiers off as unredacted and brings the last used tiers back from the pill', async () => {
    const host = await showPure({ get_desktop_status: statusWith({ tier1PrimeEnabled: true, tier2GlinerEnabled: false, tier3LlmEnabled: true }) });
    host.setAuto(answerFrom({ ...MOUNT_ANSWERS, get_desktop_status: statusWith({ tier1PrimeEnabled: false, tier2GlinerEnabled: false, tier3LlmEnabled: false }), sanitize_text: records.scanAnswer('Konto CH93') }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Scrub clipboard Ctrl+Shift+V' }));
    });
    host.waiting('sanitize_clipboard_now').resolve({ summary: 'ok', blocked: false, routeAction: 'pseudonymise', sanitizedPreview: null });
    await settle();
    expect(pill().textContent).toBe('All Off');
    await type('Konto CH93');
    await advance(65);
    expect(screen.getByRole('heading', { name: 'Unredacted copy' })).toBeTruthy();
    expect(copyButton().textContent).toBe('Copy Unredacted');
    expect(screen.getByText('Contains original details')).toBeTruthy();
    await click(pill());
    expect(host.waiting('set_shield_settings').args).toEqual({
      settings: { policyMode: 'pseudonymise', shieldArmed: true, tier1PrimeEnabled: true, tier2GlinerEnabled: false, tier3LlmEnabled: true },
    });
  });

  it('keeps the pill tooltip true to the next action after a click, and out of the way until the pointer moves off', async () => {
    await showPure({ set_shield_settings: records.status({ policyMode: 'passthrough' }) });
    const before = screen.getByRole('button', { name: 'Protected', description: 'Switch to Unredacted mode' });
    // A system tooltip would keep the text it opened with.
    expect(before.hasAttribute('title')).toBe(false);
    await click(before);
    const after = screen.getByRole('button', { name: 'Unredacted', description: 'Switch to Protected mode' });
    const wrap = after.parentElement as HTMLElement;
    expect(wrap.dataset.clicked).toBe('true');
    await act(async () => {
      fireEvent.pointerMove(after);
    });
    expect(wrap.dataset.clicked).toBe('true');
    await act(async () => {
      fireEvent.pointerMove(document.body);
    });
    expect(wrap.dataset.clicked).toBeUndefined();
  });

  it('presses neither mode button under fail_closed and reads Protected while armed', async () => {
    await showPure({ get_desktop_status: records.status({ policyMode: 'fail_closed' }) });
    expect(pill().textContent).toBe('Protected');
    for (const name of ['Protected', 'Unredacted']) {
      expect(screen.getByRole('button', { name, pressed: false })).toBeTruthy();
    }
  });

  it.each([
    ['Tier 3 on', statusWith({ tier3LlmEnabled: true }), 160],
    ['Tier 1 only', statusWith({ tier2GlinerEnabled: false }), 65],
  ])('waits for the typing pause with %s', async (_name, status, delay) => {
    const host = await showPure({ get_desktop_status: status, sanitize_text: HOLD });
    await type('Konto CH93');
    expect(screen.getByText('Scanning locally…')).toBeTruthy();
    await advance(delay - 1);
    expect(host.callsOf('sanitize_text')).toHaveLength(0);
    await advance(1);
    expect(host.callsOf('sanitize_text').map((call) => call.args?.input)).toEqual(['Konto CH93']);
  });

  it('clears result and scanning at once when the editor is emptied, sending nothing', async () => {
    const host = await showPure({ sanitize_text: HOLD });
    await type('Konto CH93');
    await advance(65);
    await host.answer('sanitize_text', records.scanAnswer('Konto [IBAN_1]'));
    await type('Konto CH93 more');
    await advance(65);
    const sent = host.calls.length;
    await type('  ');
    expect(output().textContent).toBe('Your output appears here.');
    expect(screen.queryByText('Scanning locally…')).toBeNull();
    await advance(500);
    expect(host.calls.length).toBe(sent);
  });

  it.each([
    ['under 110 ms', 100, false, null],
    ['after 250 ms', 250, true, '0.2 s'],
  ])('shows progress for a scan answered %s after typing', async (_name, answerAt, shown, elapsed) => {
    const host = await showPure({ sanitize_text: HOLD });
    await type('Konto CH93');
    await advance(answerAt - 1);
    expect(!!screen.queryByRole('progressbar')).toBe(shown);
    expect(document.querySelector('.pure-scan-elapsed')?.textContent ?? null).toBe(elapsed);
    expect(output().querySelector('.pure-skeleton') !== null).toBe(shown);
    await host.answer('sanitize_text', records.scanAnswer('Konto [IBAN_1]'));
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('marks only the result placeholders in the output', async () => {
    const answer = records.scanAnswer('Hi [PERSON_1], see [note]', {
      spans: [{ placeholder: '[PERSON_1]', kind: 'PERSON', layer: 'L2', validator: 'ner' }],
    });
    await showPure({ sanitize_text: answer });
    await type('Hi Anna, see [note]');
    await advance(65);
    expect([...output().querySelectorAll('mark')].map((node) => node.textContent)).toEqual(['[PERSON_1]']);
    expect(screen.getByText('1 token · 0.80 ms')).toBeTruthy();
  });

  it('ignores a settings change while another is outstanding', async () => {
    const host = await showPure({ set_shield_settings: HOLD });
    await click(screen.getByRole('button', { name: /Tier 3/ }));
    expect(screen.getByRole('button', { name: /Tier 1/ }).hasAttribute('disabled')).toBe(true);
    await click(pill());
    expect(host.callsOf('set_shield_settings').map((call) => call.args)).toEqual([{ settings: { tier3LlmEnabled: true } }]);
  });

  it('cancels a pending typed scan on a shield change and scans the latest text after it', async () => {
    const host = await showPure({ set_shield_settings: HOLD, sanitize_text: HOLD });
    await type('Konto CH93');
    await click(screen.getByRole('button', { name: /Tier 3/ }));
    await advance(500);
    expect(host.callsOf('sanitize_text')).toHaveLength(0);
    await host.answer('set_shield_settings', statusWith({ tier3LlmEnabled: true }));
    expect(host.callsOf('sanitize_text').map((call) => call.args)).toEqual([{ input: 'Konto CH93', modeOverride: 'pseudonymise' }]);
  });

  it('switching Tier 3 on under passthrough also protects', async () => {
    const host = await showPure({ get_desktop_status: records.status({ policyMode: 'passthrough' }), set_shield_settings: HOLD });
    await click(screen.getByRole('button', { name: /Tier 3/ }));
    expect(host.waiting('set_shield_settings').args).toEqual({
      settings: { tier3LlmEnabled: true, policyMode: 'pseudonymise', shieldArmed: true },
    });
  });

  it('does not mark a copy as copied once the result has changed', async () => {
    const host = await showPure({ sanitize_text: HOLD, copy_text_local: HOLD });
    await type('Konto CH93');
    await advance(65);
    await host.answer('sanitize_text', records.scanAnswer('Konto [IBAN_1]'));
    await click(copyButton());
    expect(host.waiting('copy_text_local').args).toEqual({ text: 'Konto [IBAN_1]', concealFromHistory: true });
    await type('Konto CH94');
    await advance(65);
    await host.answer('sanitize_text', records.scanAnswer('Konto [IBAN_2]'));
    await host.answer('copy_text_local', null);
    expect(copyButton().textContent).toBe('Copy Safe');
    await click(copyButton());
    await host.answer('copy_text_local', null);
    expect(copyButton().textContent).toBe('Copied');
  });

  it.each([
    ['the same text again', 'Scrubbed', 5500 - 3000],
    ['a new text', 'Scrubbed again', 5500],
  ])('keeps the notice 5.5 s after it changed: %s', async (_name, second, remaining) => {
    const host = await showPure({ sanitize_clipboard_now: HOLD });
    const scrub = screen.getByRole('button', { name: /^Scrub clipboard/ });
    await click(scrub);
    await host.fail('sanitize_clipboard_now', new Error('Scrubbed'));
    await advance(3000);
    await click(scrub);
    await host.fail('sanitize_clipboard_now', new Error(second));
    await advance(remaining - 1);
    expect(screen.getByRole('button', { name: 'Dismiss message' })).toBeTruthy();
    await advance(1);
    expect(screen.queryByRole('button', { name: 'Dismiss message' })).toBeNull();
  });

  it('shows a clipboard scrub as a card and leaves the scan result as it was', async () => {
    const host = await showPure({ sanitize_text: records.scanAnswer('Konto [IBAN_1]'), sanitize_clipboard_now: HOLD });
    await type('Konto CH93');
    await advance(65);
    await click(screen.getByRole('button', { name: /^Scrub clipboard/ }));
    const before = host.callsOf('get_desktop_status').length;
    await host.answer('sanitize_clipboard_now', {
      summary: 'Scrubbed 1 value',
      blocked: false,
      routeAction: 'pseudonymise',
      sanitizedPreview: 'Other [EMAIL_1]',
    });
    const card = screen.getByRole('region', { name: 'Clipboard result' });
    expect(card.textContent).toContain('Scrubbed 1 value');
    expect(card.textContent).toContain('Other [EMAIL_1]');
    expect(output().textContent).toBe('Konto [IBAN_1]');
    expect(host.callsOf('get_desktop_status').length).toBe(before + 1);
    await click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('region', { name: 'Clipboard result' })).toBeNull();
  });
});
