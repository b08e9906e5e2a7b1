import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../testing/fakeHost';
import * as api from './commands';
import { COMMAND_NAMES } from './commandNames';
import { registerPreview } from './previewSeam';

const invokePreview = vi.fn(() => Promise.resolve('from preview'));

interface Row {
  command: string;
  call: () => Promise<unknown>;
  /** What the host receives after the name; undefined means no argument at all. */
  args?: Record<string, unknown>;
  /** What only the preview receives. */
  hints?: Record<string, unknown>;
}

const target = { identifier: 'com.example.chat', name: 'Chat' };

const rows: Row[] = [
  { command: 'get_desktop_status', call: () => api.getDesktopStatus() },
  {
    command: 'sanitize_text',
    call: () => api.sanitizeText('Anna Muster'),
    args: { input: 'Anna Muster', modeOverride: null },
  },
  {
    command: 'sanitize_text',
    call: () => api.sanitizeText('Anna', 'fail_closed'),
    args: { input: 'Anna', modeOverride: 'fail_closed' },
  },
  { command: 'rehydrate_text', call: () => api.rehydrateText('[IBAN_1]'), args: { input: '[IBAN_1]' } },
  {
    command: 'sanitize_clipboard_now',
    call: () => api.sanitizeClipboardNow({ strict: true }),
    hints: { strict: true },
  },
  { command: 'rehydrate_clipboard_now', call: () => api.rehydrateClipboardNow() },
  {
    command: 'copy_text_local',
    call: () => api.copyTextLocal('safe text', { strict: true }),
    args: { text: 'safe text', concealFromHistory: true },
    hints: { strict: true },
  },
  {
    command: 'set_shield_settings',
    call: () => api.setShieldSettings({ shieldArmed: false }),
    args: { settings: { shieldArmed: false } },
  },
  { command: 'list_clipboard_history', call: () => api.listClipboardHistory() },
  {
    command: 'copy_history_entry',
    call: () => api.copyHistoryEntry('clip-3', false),
    args: { id: 'clip-3', useSafeTwin: false },
  },
  { command: 'toggle_pin_history', call: () => api.togglePinHistory('clip-1'), args: { id: 'clip-1' } },
  { command: 'delete_history_entry', call: () => api.deleteHistoryEntry('clip-2'), args: { id: 'clip-2' } },
  { command: 'clear_clipboard_history', call: () => api.clearClipboardHistory() },
  {
    command: 'simulate_ai_copy_rehydrate',
    call: () => api.simulateAiCopyRehydrate('Dear [PERSON_1]'),
    args: { aiReply: 'Dear [PERSON_1]' },
  },
  { command: 'get_hud_context', call: () => api.getHudContext() },
  {
    command: 'open_quick_paste_hud',
    call: () => api.openQuickPasteHud({ theme: 'dark', appearance: 'dark' }),
    hints: { theme: 'dark', appearance: 'dark' },
  },
  { command: 'hide_quick_paste_hud', call: () => api.hideQuickPasteHud() },
  {
    command: 'hud_paste_entry',
    call: () => api.hudPasteEntry('clip-9', true, { target, strict: true }),
    args: { id: 'clip-9', forceSafeTwin: true },
    hints: { target, strict: true },
  },
  { command: 'get_last_toast_payload', call: () => api.getLastToastPayload() },
  { command: 'hide_toast_overlay', call: () => api.hideToastOverlay() },
  {
    command: 'preview_clipboard_alert',
    call: () => api.previewClipboardAlert('pii_restored'),
    args: { kind: 'pii_restored' },
  },
  {
    command: 'update_destination_rule',
    call: () => api.updateDestinationRule('local-office-ides', 'ocr_mask'),
    args: { id: 'local-office-ides', action: 'ocr_mask' },
  },
  {
    command: 'add_destination_rule',
    call: () =>
      api.addDestinationRule({ label: '  Notes  ', pattern: ' org.example.notes ', action: 'passthrough' }),
    args: { input: { label: 'Notes', pattern: 'org.example.notes', action: 'passthrough' } },
  },
  { command: 'list_vault_metadata', call: () => api.listVaultMetadata() },
  { command: 'shred_vault', call: () => api.shredVault() },
  { command: 'reset_vault', call: () => api.resetVault() },
  { command: 'probe_tier_engines', call: () => api.probeTierEngines() },
  { command: 'get_local_engines_status', call: () => api.getLocalEnginesStatus() },
  {
    command: 'install_and_start_engine',
    call: () => api.installAndStartEngine('gliner2'),
    args: { engineId: 'gliner2' },
  },
  {
    command: 'start_local_engine',
    call: () => api.startLocalEngine('lfm3_mlx'),
    args: { engineId: 'lfm3_mlx' },
  },
  {
    command: 'stop_local_engine',
    call: () => api.stopLocalEngine('ollama_lfm3'),
    args: { engineId: 'ollama_lfm3' },
  },
  {
    command: 'uninstall_local_engine',
    call: () => api.uninstallLocalEngine('gliner2'),
    args: { engineId: 'gliner2' },
  },
  { command: 'export_compliance_receipt', call: () => api.exportComplianceReceipt() },
];

const named = rows.map((row) => [row.command, row] as const);

describe('command API', () => {
  beforeEach(() => {
    invokePreview.mockClear();
    registerPreview({ invoke: invokePreview, listen: vi.fn(), listenToast: vi.fn() });
  });

  it('covers every host command', () => {
    expect(new Set(rows.map((row) => row.command))).toEqual(new Set(COMMAND_NAMES));
  });

  it.each(named)('%s sends exactly its arguments to the host', async (_name, row) => {
    const host = installFakeHost({ answer: (cmd) => `answer of ${cmd}` });
    await expect(row.call()).resolves.toBe(`answer of ${row.command}`);
    expect(host.invokes).toEqual([
      { cmd: row.command, rest: row.args === undefined ? [] : [row.args] },
    ]);
    expect(invokePreview).not.toHaveBeenCalled();
  });

  it.each(named)('%s goes to the preview without a host', async (_name, row) => {
    await expect(row.call()).resolves.toBe('from preview');
    expect(invokePreview).toHaveBeenCalledExactlyOnceWith(row.command, row.args, row.hints ?? {});
  });

  it('rejects without a host when the page registered no preview', async () => {
    registerPreview(null);
    await expect(api.getDesktopStatus()).rejects.toThrow('No host and no in-page preview.');
  });
});
