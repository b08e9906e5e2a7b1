// One asynchronous operation per host command. With the host present each sends exactly the
// argument keys the host reads; without it the same call goes to the in-page preview. Rejections
// are never caught here: callers receive the command's own text.

import { currentHost, hostInvoke } from '../bridge/host';
import type { CommandName } from './commandNames';
import { withPreview, type PreviewHints } from './previewSeam';
import type {
  AlertKind,
  ClipboardActionResponse,
  ClipboardHistoryDto,
  DesktopStatus,
  DestinationRule,
  EngineId,
  HudContext,
  LocalEnginesOverview,
  NewRuleInput,
  PolicyId,
  RehydrateResponse,
  RouteAction,
  SanitizeResponse,
  ShieldSettingsPatch,
  TierRuntimeStatus,
  ToastNotificationPayload,
  VaultItemMeta,
} from './types';

function call<T>(
  command: CommandName,
  args?: Record<string, unknown>,
  hints: PreviewHints = {},
): Promise<T> {
  const host = currentHost();
  const pending = host
    ? hostInvoke(host, command, args)
    : withPreview((preview) => preview.invoke(command, args, hints));
  return pending as Promise<T>;
}

export const getDesktopStatus = () => call<DesktopStatus>('get_desktop_status');

export const sanitizeText = (input: string, modeOverride?: PolicyId | null) =>
  call<SanitizeResponse>('sanitize_text', { input, modeOverride: modeOverride ?? null });

export const rehydrateText = (input: string) =>
  call<RehydrateResponse>('rehydrate_text', { input });

export const sanitizeClipboardNow = (hints: { strict?: boolean } = {}) =>
  call<ClipboardActionResponse>('sanitize_clipboard_now', undefined, hints);

export const rehydrateClipboardNow = () =>
  call<ClipboardActionResponse>('rehydrate_clipboard_now');

// The host always hides our own copies from clipboard history.
export const copyTextLocal = (text: string, hints: { strict?: boolean } = {}) =>
  call<null>('copy_text_local', { text, concealFromHistory: true }, hints);

export const setShieldSettings = (settings: ShieldSettingsPatch) =>
  call<DesktopStatus>('set_shield_settings', { settings });

export const listClipboardHistory = () => call<ClipboardHistoryDto[]>('list_clipboard_history');

export const copyHistoryEntry = (
  id: string,
  useSafeTwin: boolean,
  hints: { strict?: boolean } = {},
) => call<string>('copy_history_entry', { id, useSafeTwin }, hints);

export const togglePinHistory = (id: string) =>
  call<ClipboardHistoryDto[]>('toggle_pin_history', { id });

export const deleteHistoryEntry = (id: string) =>
  call<ClipboardHistoryDto[]>('delete_history_entry', { id });

export const clearClipboardHistory = () => call<DesktopStatus>('clear_clipboard_history');

export const simulateAiCopyRehydrate = (aiReply: string) =>
  call<ClipboardHistoryDto>('simulate_ai_copy_rehydrate', { aiReply });

export const getHudContext = () => call<HudContext>('get_hud_context');

export const openQuickPasteHud = (hints: { theme?: string; appearance?: string } = {}) =>
  call<null>('open_quick_paste_hud', undefined, hints);

export const hideQuickPasteHud = () => call<null>('hide_quick_paste_hud');

export const hudPasteEntry = (
  id: string,
  forceSafeTwin: boolean,
  hints: { target?: { identifier: string; name: string }; strict?: boolean } = {},
) => call<string>('hud_paste_entry', { id, forceSafeTwin }, hints);

export const getLastToastPayload = () =>
  call<ToastNotificationPayload | null>('get_last_toast_payload');

export const hideToastOverlay = () => call<null>('hide_toast_overlay');

export const previewClipboardAlert = (kind: AlertKind) =>
  call<null>('preview_clipboard_alert', { kind });

export const updateDestinationRule = (id: string, action: RouteAction) =>
  call<DestinationRule[]>('update_destination_rule', { id, action });

// The host fills in the platform itself; the views never send one.
export const addDestinationRule = (rule: NewRuleInput) =>
  call<DestinationRule[]>('add_destination_rule', {
    input: { label: rule.label.trim(), pattern: rule.pattern.trim(), action: rule.action },
  });

export const listVaultMetadata = () => call<VaultItemMeta[]>('list_vault_metadata');

export const shredVault = () => call<DesktopStatus>('shred_vault');

export const resetVault = () => call<DesktopStatus>('reset_vault');

export const probeTierEngines = () => call<TierRuntimeStatus>('probe_tier_engines');

export const getLocalEnginesStatus = () => call<LocalEnginesOverview>('get_local_engines_status');

export const installAndStartEngine = (engineId: EngineId) =>
  call<LocalEnginesOverview>('install_and_start_engine', { engineId });

export const startLocalEngine = (engineId: EngineId) =>
  call<LocalEnginesOverview>('start_local_engine', { engineId });

export const stopLocalEngine = (engineId: EngineId) =>
  call<LocalEnginesOverview>('stop_local_engine', { engineId });

export const uninstallLocalEngine = (engineId: EngineId) =>
  call<LocalEnginesOverview>('uninstall_local_engine', { engineId });

export const exportComplianceReceipt = () => call<string>('export_compliance_receipt');
