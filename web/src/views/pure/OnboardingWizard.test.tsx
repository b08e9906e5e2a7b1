import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HOLD } from '../../testing/heldHost';
import * as records from '../../testing/records';
import { click, showPure } from '../../testing/showPure';

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

const running = records.engine({ installed: true, running: true, phase: 'running' });
const stopped = records.engine({ installed: true, phase: 'stopped' });
const dialog = () => screen.getByRole('dialog');
const press = (name: string) => click(within(dialog()).getByRole('button', { name }));

describe('onboarding wizard in the pure layout', () => {
  it('opens on step 1 while the Tier 3 engine is stopped and stores the flag when skipped', async () => {
    await showPure({ get_local_engines_status: records.engines({ gliner2: running }) });
    expect(dialog().getAttribute('aria-labelledby')).toBeTruthy();
    expect(within(dialog()).getByRole('heading', { name: 'Welcome to Quivra' })).toBeTruthy();
    expect(within(dialog()).getByText('Tier 3 · Ollama (LFM3) (~1.1 GB)')).toBeTruthy();
    await press('Skip for now');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(localStorage.getItem('quivra-onboarding-completed-v1')).toBe('1');
  });

  it('stays closed when the flag is set and opens again from Settings', async () => {
    localStorage.setItem('quivra-onboarding-completed-v1', '1');
    await showPure();
    expect(screen.queryByRole('dialog')).toBeNull();
    await click(within(screen.getByRole('navigation', { name: 'Workspace navigation' })).getByRole('button', { name: 'Settings' }));
    const opener = screen.getByRole('button', { name: 'Run Setup Wizard' });
    opener.focus();
    await click(opener);
    expect(dialog()).toBeTruthy();
    await press('Use Tier 1 Prime only');
    expect(document.activeElement).toBe(opener);
  });

  it('starts only the stopped engine from the main button', async () => {
    const host = await showPure({
      get_desktop_status: records.status({ os: 'macos' }),
      get_local_engines_status: records.engines({ gliner2: running, lfm3Mlx: stopped }),
      start_local_engine: HOLD,
    });
    await press('Set up Local AI Engines →');
    await press('Start Both Engines (1-Click)');
    expect(host.names().filter((name) => /^(start|install)/.test(name))).toEqual(['start_local_engine']);
    expect(host.waiting('start_local_engine').args).toEqual({ engineId: 'lfm3_mlx' });
  });

  it('installs an installed Ollama through install-and-start', async () => {
    const host = await showPure({
      get_local_engines_status: records.engines({ gliner2: running, ollamaLfm3: stopped }),
      install_and_start_engine: HOLD,
    });
    await press('Set up Local AI Engines →');
    await press('Install & Start');
    expect(host.waiting('install_and_start_engine').args).toEqual({ engineId: 'ollama_lfm3' });
  });

  it('closes on Escape on step 2, storing the flag and sending nothing', async () => {
    const host = await showPure();
    await press('Set up Local AI Engines →');
    const before = host.calls.length;
    await act(async () => {
      fireEvent.keyDown(window, { key: 'Escape' });
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(localStorage.getItem('quivra-onboarding-completed-v1')).toBe('1');
    expect(host.calls.length).toBe(before);
  });

  it('finishes without Tier 3 keys while no Tier 3 model is ready', async () => {
    const host = await showPure({ set_shield_settings: HOLD });
    await press('Set up Local AI Engines →');
    await press('Continue →');
    expect(within(dialog()).getByText(/Tier 2 GLiNER2 \(Fallback NER\) · Tier 3 Ollama \(LFM3\) \(Optional\)/)).toBeTruthy();
    expect(within(dialog()).getByText(/before you press Ctrl\+V\./)).toBeTruthy();
    await press('Start Using Quivra');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(host.waiting('set_shield_settings').args).toEqual({
      settings: { policyMode: 'pseudonymise', shieldArmed: true, tier1PrimeEnabled: true, tier2GlinerEnabled: true },
    });
  });

  it('shows an install at 3 % as 8 %', async () => {
    await showPure({
      get_local_engines_status: records.engines({ gliner2: records.engine({ phase: 'installing', progressPct: 3, message: '' }) }),
    });
    await press('Set up Local AI Engines →');
    expect(within(dialog()).getByRole('button', { name: 'Installing 8%' })).toBeTruthy();
    expect((dialog().querySelector('.pure-wiz-progress-fill') as HTMLElement).style.width).toBe('8%');
    expect(within(dialog()).getByText('Preparing local runtime…')).toBeTruthy();
    expect(within(dialog()).getByRole('button', { name: 'Continue in background →' })).toBeTruthy();
  });
});
