import { describe, expect, it, vi } from 'vitest';
import type { CommandName } from '../../api/commandNames';
import type { PreviewHints } from '../../api/previewSeam';
import type { ClipboardActionResponse, ClipboardHistoryDto, LocalEnginesOverview, SanitizeResponse } from '../../api/types';
import { FIRST_PRESET } from '../../shared/samplePresets';
import { FIXED_NOW_MS, FakeBus, fakeClipboard, fakeDeps } from './fakePreviewDeps';
import { createPreviewSimulator, type PreviewDeps } from './previewSimulator';

function setup(overrides: Partial<PreviewDeps> = {}) {
  const clipboard = fakeClipboard();
  const sim = createPreviewSimulator(fakeDeps({ clipboard, ...overrides }));
  const call = <T,>(command: CommandName, args?: Record<string, unknown>, hints: PreviewHints = {}) =>
    sim.invoke(command, args, hints) as Promise<T>;
  const scrub = (input: string, modeOverride: string | null = null) =>
    call<SanitizeResponse>('sanitize_text', { input, modeOverride });
  const settings = (patch: Record<string, unknown>) => call('set_shield_settings', { settings: patch });
  return { sim, call, scrub, settings, clipboard };
}

describe('simulated scrub', () => {
  it('blocks a banking-secrecy clause under fail-closed and records one blocked entry', async () => {
    const { sim, scrub, settings } = setup();
    await settings({ policyMode: 'fail_closed' });
    for (const expectedBlocks of [1, 2]) {
      const result = await scrub('Das Bankgeheimnis gilt.');
      expect(result).toMatchObject({
        blocked: true,
        sanitizedText: '',
        elapsedUs: 320,
        blockReason: 'Layer-7 Fail-Closed: Art. 321 StGB / Art. 47 BankG sensitive clause blocked from external egress.',
      });
      expect(result.tierTrace.tier1.engineDetail).toBe('L7 Fail-Closed triggered');
      expect(sim.state.counters.failClosedBlocks).toBe(expectedBlocks);
      expect(sim.state.history.map((entry) => entry.record.kind)).toEqual(['blocked']);
    }
    expect(sim.state.history[0]?.record).toMatchObject({
      sourceApp: 'External AI Gate',
      detectedKinds: ['FAIL_CLOSED'],
      realPreviewMasked: 'Blocked before external AI egress (0 bytes copied)',
    });
  });

  it.each([
    { name: 'fail-closed without a clause scrubs', policy: 'fail_closed', text: 'Mandant Kurt Zollinger', blocked: false },
    { name: 'dots and spaces are optional', policy: 'fail_closed', text: 'gemäss art47bankg', blocked: true },
    { name: 'a diagnosis is a clause', policy: 'fail_closed', text: 'DIAGNOSE: Grippe', blocked: true },
    { name: 'ocr_mask scrubs like pseudonymise', policy: 'ocr_mask', text: 'Bankgeheimnis', blocked: false },
  ])('$name', async ({ policy, text, blocked }) => {
    const { scrub } = setup();
    expect((await scrub(text, policy)).blocked).toBe(blocked);
  });

  it.each([
    {
      name: 'all tiers off',
      arrange: { tier1PrimeEnabled: false, tier2GlinerEnabled: false, tier3LlmEnabled: false },
      policy: null,
      expected: { blocked: false, sanitizedText: 'IBAN CH93 0076 2011 6238 5295 7', elapsedUs: 40 },
      detail: 'Disabled by user (All tiers OFF)',
    },
    {
      name: 'passthrough',
      arrange: {},
      policy: 'passthrough',
      expected: { blocked: false, sanitizedText: 'IBAN CH93 0076 2011 6238 5295 7', elapsedUs: 80 },
      detail: 'Passthrough (0 ms bypass)',
    },
  ])('$name returns the text unchanged', async ({ arrange, policy, expected, detail }) => {
    const { scrub, settings } = setup();
    await settings(arrange);
    const result = await scrub('IBAN CH93 0076 2011 6238 5295 7', policy);
    expect(result).toMatchObject(expected);
    expect(result.tierTrace.tier1.engineDetail).toBe(detail);
  });

  it('refuses every scrub while the vault is shredded', async () => {
    const { call, scrub } = setup();
    await call('shred_vault');
    const result = await scrub('Hallo');
    expect(result).toMatchObject({
      blocked: true,
      blockReason: 'SessionVault has been cryptographically shredded (HTTP 410 Gone)',
      sanitizedText: '',
      elapsedUs: 100,
      vaultSize: 0,
      vaultShredded: true,
    });
    expect(result.tierTrace.tier1.engineDetail).toBe('Vault shredded (HTTP 410 Gone)');
    expect(result.tierTrace.tier2).toMatchObject({ status: 'disabled', engineDetail: 'Not executed', elapsedUs: 0 });
  });

  it('numbers the local-NER finds on from the deterministic ones and leaves citations alone', async () => {
    const { sim, scrub } = setup();
    const result = await scrub(
      'Herr Peter Muster und Mandant Kurt Zollinger, Seestrasse 5, 8002 Zürich; Fall-Nr. ZH-2026-123 ' +
        'betrifft die Nordlicht Partners gemäss BGE 147 IV 73.',
    );
    expect(result.sanitizedText).toBe(
      '[PERSON_1] und Mandant [PERSON_2], [ADDRESS_1]; [CASE_ID_1] betrifft die [ORG_1] gemäss BGE 147 IV 73.',
    );
    expect(result.keptStatutes).toEqual(['BGE 147 IV 73']);
    const tierTwo = result.spans.filter((span) => span.layer === 'T2 · NER');
    expect(tierTwo.map((span) => [span.placeholder, span.start])).toEqual([
      ['[ADDRESS_1]', undefined],
      ['[ORG_1]', undefined],
      ['[CASE_ID_1]', undefined],
      ['[PERSON_2]', undefined],
    ]);
    expect(sim.state.vault.find((item) => item.placeholder === '[PERSON_2]')).toMatchObject({ value: 'Kurt Zollinger', count: 1 });
    // A stopped clock still reports the floors of each tier.
    expect(result.tierTrace.tier1.elapsedUs).toBe(120);
    expect(result.tierTrace.tier2.elapsedUs).toBe(210);
    expect(result.tierTrace.totalElapsedUs).toBe(330);
    expect(result.tierTrace.tier2.acceptedSpans).toContain('[CASE_ID_1] · CASE_ID');
    expect(sim.state.counters).toMatchObject({ personCount: 2, statutesPreserved: 1, totalSpansScrubbed: 5 });
  });

  it('counts each kind under its own counter', async () => {
    const { sim, scrub } = setup();
    await scrub(FIRST_PRESET.text);
    expect(sim.state.counters).toMatchObject({ ibanCount: 1, ahvCount: 1, uidCount: 1, statutesPreserved: 3 });
    expect(sim.state.history[0]?.record).toMatchObject({ kind: 'scrubbed', sourceApp: 'Microsoft Word', hasDistinctReal: true });
  });

  it('reports tier 3 offline when switched on and tier 1 disabled when off', async () => {
    const { scrub, settings } = setup();
    await settings({ tier1PrimeEnabled: false, tier3LlmEnabled: true });
    const trace = (await scrub('Hallo')).tierTrace;
    expect(trace.tier1).toMatchObject({ status: 'disabled', engineDetail: 'Disabled by user (vault & statute guard active for T2/T3)' });
    expect(trace.tier3).toMatchObject({
      status: 'offline',
      engineDetail: 'Browser preview cannot open raw loopback sockets (runs live in native Quivra.app)',
    });
  });
});

describe('history', () => {
  it('drops the oldest entry past 80, pinned or not, and skips a repeat of the newest', async () => {
    const { sim, call, scrub } = setup();
    await scrub('first entry 0');
    await call('toggle_pin_history', { id: 'clip-1' });
    for (let i = 1; i < 80; i += 1) await scrub(`entry ${i}`);
    expect(sim.state.history).toHaveLength(80);
    await scrub('entry 80');
    expect(sim.state.history).toHaveLength(80);
    expect(sim.state.history.some((entry) => entry.record.id === 'clip-1')).toBe(false);
    await scrub('entry 80');
    expect(sim.state.history[1]?.realText).toBe('entry 79');
  });

  it.each([
    { name: 'unknown id', id: 'clip-9', error: 'History entry not found.' },
    { name: 'blocked entry', id: 'clip-1', error: 'Blocked entry cannot be copied (Layer-7 Fail-Closed policy).' },
  ])('copy refuses: $name', async ({ id, error }) => {
    const { call, scrub } = setup();
    await scrub('Bankgeheimnis', 'fail_closed');
    await expect(call('copy_history_entry', { id, useSafeTwin: true })).rejects.toThrow(error);
  });

  it('seeds the demo history only when empty and not shredded', async () => {
    const seeded = setup();
    const context = await seeded.call<{ history: ClipboardHistoryDto[] }>('get_hud_context');
    expect(context.history.map((record) => [record.kind, record.pinned, FIXED_NOW_MS / 1000 - record.timestampSec])).toEqual([
      ['auto_rehydrated', true, 0],
      ['scrubbed', false, 45],
      ['clean', false, 120],
    ]);
    expect(context.history[0]?.detectedKinds).toEqual(['AUTO_REHYDRATED', 'IBAN', 'AHV']);
    expect(context.history[2]).toMatchObject({ sourceApp: 'VESKA Local Chat', sourceIdentifier: 'ch.veska.chat' });

    const shredded = setup();
    await shredded.call('shred_vault');
    expect((await shredded.call<{ history: unknown[] }>('get_hud_context')).history).toEqual([]);
  });

  it("adopts the opener's history instead of seeding", async () => {
    const opener = setup();
    await opener.scrub('Mandant Kurt Zollinger');
    const hud = setup({ openerHistory: () => opener.sim.historySnapshot() });
    const context = await hud.call<{ history: ClipboardHistoryDto[] }>('get_hud_context');
    expect(context.history.map((record) => record.safeTwin)).toEqual(['Mandant [PERSON_1]']);
  });
});

describe('clipboard', () => {
  it.each([
    { name: 'strict, empty clipboard', strict: true, text: '', readFails: false, error: 'The clipboard has no text.' },
    { name: 'strict, read refused', strict: true, text: '', readFails: true, error: 'Read permission denied.' },
  ])('scrub fails: $name', async ({ strict, text, readFails, error }) => {
    const { call, clipboard } = setup();
    Object.assign(clipboard, { text, readFails });
    await expect(call('sanitize_clipboard_now', undefined, { strict })).rejects.toThrow(error);
  });

  it.each([
    { name: 'empty clipboard', readFails: false, writeFails: false },
    { name: 'refused read and write', readFails: true, writeFails: true },
  ])('a lenient scrub falls back to the first sample: $name', async ({ readFails, writeFails }) => {
    const { sim, call, clipboard } = setup();
    Object.assign(clipboard, { readFails, writeFails });
    const response = await call<ClipboardActionResponse>('sanitize_clipboard_now');
    expect(response.ok).toBe(true);
    expect(response.summary).toMatch(/^Scrubbed \d+ span\(s\) in \d+\.\d\d ms$/);
    expect(sim.state.history[0]?.realText).toBe(FIRST_PRESET.text);
    expect(sim.state.counters.clipboardRuns).toBe(1);
  });

  it('passes a refused write on only to strict callers', async () => {
    const { call, clipboard } = setup();
    clipboard.writeFails = true;
    await expect(call('copy_text_local', { text: 'x' })).resolves.toBeNull();
    await expect(call('copy_text_local', { text: 'x' }, { strict: true })).rejects.toThrow('Write permission denied.');
  });

  it('leaves a strict scrub alone while the shield is paused', async () => {
    const { call, clipboard, settings } = setup();
    clipboard.text = 'IBAN CH93 0076 2011 6238 5295 7';
    await settings({ shieldArmed: false });
    const response = await call<ClipboardActionResponse>('sanitize_clipboard_now', undefined, { strict: true });
    expect(response).toMatchObject({ summary: 'Clipboard is unredacted. Protection is paused.', routeAction: 'passthrough' });
    expect(clipboard.text).toBe('IBAN CH93 0076 2011 6238 5295 7');
  });

  it.each([
    { name: 'a trusted target gets the real text', target: { identifier: 'com.microsoft.word', name: 'Word' }, force: false, expected: 'Armed Enriched Real Data for Word (ready to paste)' },
    { name: 'forcing the twin', target: { identifier: 'com.microsoft.word', name: 'Word' }, force: true, expected: 'Armed Safe Twin for Word (ready to paste)' },
    { name: 'no target means the browser', target: undefined, force: false, expected: 'Armed Safe Twin for Google Chrome (ready to paste)' },
  ])('HUD paste: $name', async ({ target, force, expected }) => {
    const { call, scrub } = setup();
    await scrub('Mandant Kurt Zollinger');
    await expect(call('hud_paste_entry', { id: 'clip-1', forceSafeTwin: force }, { target })).resolves.toBe(expected);
  });

  it('refuses a real-data paste into the fail-closed target', async () => {
    const { call, scrub } = setup();
    await scrub('Mandant Kurt Zollinger');
    const target = { identifier: 'com.todesktop.230313mzl4w4u92', name: 'Cursor' };
    await expect(call('hud_paste_entry', { id: 'clip-1', forceSafeTwin: true }, { target })).rejects.toThrow(
      'Blocked paste into Cursor (Fail-Closed policy active).',
    );
  });
});

describe('rules', () => {
  it.each([
    { name: 'one character', pattern: 'a', error: "Pattern token 'a' must be between 2 and 128 characters." },
    { name: 'no token', pattern: ' , ', error: 'Pattern must include at least one bundle ID, executable, or domain.' },
    { name: 'bad character', pattern: 'ab;cd', error: "Invalid destination pattern token 'ab;cd'. Use bundle IDs, .exe names, or domains." },
    { name: 'punctuation only', pattern: '..', error: "Invalid destination pattern token '..'. Use bundle IDs, .exe names, or domains." },
  ])('rejects a pattern: $name', async ({ pattern, error }) => {
    const { call } = setup();
    await expect(call('add_destination_rule', { input: { label: 'x', pattern, action: 'passthrough' } })).rejects.toThrow(error);
  });

  it('rejects a blank label', async () => {
    const { call } = setup();
    await expect(call('add_destination_rule', { input: { label: '  ', pattern: 'ab', action: 'passthrough' } })).rejects.toThrow(
      'Rule label cannot be empty.',
    );
  });

  it('stores a normalised pattern and keeps ids apart within one millisecond', async () => {
    const { call } = setup();
    await call('add_destination_rule', { input: { label: 'One', pattern: 'ab,cd', action: 'passthrough' } });
    const rules = await call<Array<{ id: string; pattern: string; platform: string }>>('add_destination_rule', {
      input: { label: 'Two', pattern: 'ef', action: 'fail_closed' },
    });
    expect(rules.slice(5).map((rule) => [rule.id, rule.pattern, rule.platform])).toEqual([
      [`custom-${FIXED_NOW_MS}`, 'ab, cd', 'macOS · Windows · Browser'],
      [`custom-${FIXED_NOW_MS}-2`, 'ef', 'macOS · Windows · Browser'],
    ]);
    const updated = await call<Array<{ id: string; action: string }>>('update_destination_rule', { id: `custom-${FIXED_NOW_MS}`, action: 'ocr_mask' });
    expect(updated.slice(5).map((rule) => rule.action)).toEqual(['ocr_mask', 'fail_closed']);
  });
});

describe('status, engines, receipt and alerts', () => {
  it.each([
    { agent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', os: 'windows (preview)', paste: 'Ctrl+Shift+V' },
    { agent: 'Mozilla/5.0 (X11; Linux x86_64)', os: 'linux (preview)', paste: 'Ctrl+Shift+V' },
    { agent: 'Mozilla/5.0 (Macintosh)', os: 'macos (preview)', paste: '⌘⇧V' },
  ])('guesses $os', async ({ agent, os, paste }) => {
    const { call } = setup({ userAgent: agent });
    expect(await call('get_desktop_status')).toMatchObject({ os, safePasteShortcut: paste });
  });

  it.each(['install_and_start_engine', 'start_local_engine'] as const)('%s fails in the page', async (command) => {
    const { call } = setup();
    const overview = await call<LocalEnginesOverview>(command, { engineId: 'lfm3_mlx' });
    expect(overview.lfm3Mlx).toMatchObject({ phase: 'error', progressPct: 0, lastError: 'Browser preview cannot spawn local Python/MLX processes.' });
    expect(overview.gliner2.phase).toBe('not_installed');
  });

  it('writes the receipt line by line', async () => {
    const { call, scrub } = setup({ userAgent: 'X11; Linux' });
    await scrub('Bankgeheimnis', 'fail_closed');
    const receipt = await call<string>('export_compliance_receipt');
    const lines = receipt.split('\n');
    expect(lines.slice(0, 4)).toEqual([
      '# Quivra — Local Zero-Egress Exposure Prevented Dossier',
      '',
      '- Workstation OS: linux (preview)',
      '- Operating Mode: Mode 2 (Auto-Shield Clipboard Manager)',
    ]);
    expect(lines[4]).toMatch(/^- Architecture: .*0 bytes of network egress/);
    expect(lines.slice(5)).toEqual([
      '- Active Policy Mode: pseudonymise',
      '- Statutory Scope: Art. 321 StGB · Art. 47 BankG · revDSG · FINMA 2023/1',
      '',
      '## Aggregate Protection Counts (Zero Raw PII Recorded)',
      '- Clipboard Shield Runs: 0',
      '- Total Sensitive Spans Scrubbed: 0',
      '- Auto-Rehydrated AI Tokens Restored: 0',
      '- Layer-7 Fail-Closed Blocks: 1',
      '- IBANs Redacted (ISO 13616 MOD-97): 0',
      '- Swiss AHV-13 Redacted (EAN-13): 0',
      '- Swiss UID Redacted (BFS Mod-11): 0',
      '- Payment Cards Redacted (Luhn 13-19): 0',
      '- Secrets / Credentials / Base64 Scrubbed: 0',
      '- Public Legal Citations Preserved (BGE / Art.): 0',
      '- LinkCtx Exfiltration Attempts Withheld: 0',
    ]);
  });

  it.each([
    { asked: 'pii_restored', kind: 'pii_restored', title: 'PII Restored', tokenCount: 3, byteDelta: 48 },
    { asked: 'blocked', kind: 'blocked', title: 'Clipboard Blocked', tokenCount: 0, byteDelta: -128 },
    { asked: 'anything', kind: 'pii_removed', title: 'PII Removed', tokenCount: 4, byteDelta: -34 },
  ])('alert $asked reaches the page listeners as $kind', async ({ asked, ...expected }) => {
    const { sim, call } = setup();
    const handler = vi.fn();
    const stop = await sim.listenToast(handler);
    await call('preview_clipboard_alert', { kind: asked });
    stop();
    await call('preview_clipboard_alert', { kind: asked });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler.mock.calls[0]?.[0]).toMatchObject({ id: 1, ...expected, style: 'lightbox', position: 'center', durationMs: 3000 });
  });
});

describe('windows', () => {
  it('sends history changes to other windows and ignores malformed or own messages', async () => {
    const bus = new FakeBus();
    const first = setup({ openChannel: bus.open });
    const second = setup({ openChannel: bus.open, random: () => 0.1 });
    const heard = vi.fn();
    await second.sim.listen({ onHistoryUpdated: heard });
    await first.scrub('Mandant Kurt Zollinger');
    await first.call('toggle_pin_history', { id: 'clip-1' });
    expect(second.sim.state.history[0]?.record.pinned).toBe(true);
    expect(heard).toHaveBeenLastCalledWith('Updated pinned status in volatile RAM');

    bus.deliver({ type: 'history-sync', sender: 'win-x', summary: 'no list' });
    // Deleting nothing still publishes, which reveals the second window's own sender id.
    await second.call('delete_history_entry', { id: 'none' });
    const ownSender = (bus.posted[bus.posted.length - 1] as { sender: string }).sender;
    bus.deliver({ type: 'history-sync', sender: ownSender, history: [] });
    expect(second.sim.state.history).toHaveLength(1);
    bus.deliver({ type: 'history-sync', sender: 'win-x', history: [], shredded: true });
    expect(second.sim.state).toMatchObject({ history: [], shredded: true });
    expect(heard).toHaveBeenLastCalledWith('Clipboard RAM history synced');
  });

  it.each([
    { name: 'opened by another window', hasOpener: true, windowName: '', closes: true },
    { name: 'named quivra-hud', hasOpener: false, windowName: 'quivra-hud', closes: true },
    { name: 'a plain tab', hasOpener: false, windowName: '', closes: false },
  ])('hiding the HUD closes the window when $name', async ({ hasOpener, windowName, closes }) => {
    const closeWindow = vi.fn();
    const { call } = setup({ closeWindow, hasOpener: () => hasOpener, windowName: () => windowName });
    await call('hide_quick_paste_hud');
    expect(closeWindow).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it('opens the HUD under one window name, carrying the theme', async () => {
    const openWindow = vi.fn();
    const { call } = setup({ openWindow });
    await call('open_quick_paste_hud', undefined, { theme: 'dark', appearance: 'light' });
    expect(openWindow).toHaveBeenCalledWith('/?mode=hud&theme=dark&appearance=light', 'quivra-hud', 'width=560,height=460');
  });
});
