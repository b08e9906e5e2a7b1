// The clipboard history and the quick-paste window that pastes from it.

import type { PreviewHints } from '../../api/previewSeam';
import type { HudContext } from '../../api/types';
import { aiCopyEntryFields, makeEntry, seedDemoHistory } from './historyEntries';
import { HUD_WINDOW_NAME, LOCAL_CHAT_BUNDLE_ID, copyEntry, copyRecord } from './previewState';
import { asText, isEntry, type CommandTable, type SimContext } from './simContext';

const STRICT_PASTE_TARGET = 'com.todesktop.230313mzl4w4u92';

type HistoryCommands = Pick<
  CommandTable,
  | 'list_clipboard_history'
  | 'copy_history_entry'
  | 'toggle_pin_history'
  | 'delete_history_entry'
  | 'clear_clipboard_history'
  | 'simulate_ai_copy_rehydrate'
  | 'get_hud_context'
  | 'open_quick_paste_hud'
  | 'hide_quick_paste_hud'
  | 'hud_paste_entry'
>;

export function historyCommands(ctx: SimContext): HistoryCommands {
  const { deps, state, platform, nowSec, publish, addEntry, write, records, rehydrate, findEntry, status } = ctx;

  const hudContext = (): HudContext => {
    try {
      const adopted = deps.openerHistory();
      if (Array.isArray(adopted)) state.history = adopted.filter(isEntry).map(copyEntry);
    } catch {
      // An opener from elsewhere or one already closed: keep our own history.
    }
    if (state.history.length === 0 && !state.shredded) seedDemoHistory(state, nowSec());
    return {
      targetApp: { identifier: 'com.google.chrome', name: 'Google Chrome (ChatGPT)', os: platform.os },
      targetTrustedLocal: false,
      targetRoute: 'pseudonymise',
      operatingMode: state.operatingMode as HudContext['operatingMode'],
      policyMode: state.policyMode,
      shieldArmed: state.shieldArmed,
      history: records(),
    };
  };

  const hudPaste = async (args: Record<string, unknown>, hints: PreviewHints): Promise<string> => {
    const entry = findEntry(args.id);
    if (entry.record.kind === 'blocked') throw new Error('Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).');
    const target = hints.target ?? { identifier: 'com.google.chrome', name: 'Google Chrome' };
    if (target.identifier === STRICT_PASTE_TARGET && entry.record.hasDistinctReal) {
      throw new Error(`Blocked paste into ${target.name} (Fail-Closed policy active).`);
    }
    const trusted = target.identifier === 'com.microsoft.word' || target.identifier === LOCAL_CHAT_BUNDLE_ID;
    const useTwin = args.forceSafeTwin === true || !trusted;
    await write(useTwin ? entry.record.safeTwin : entry.realText, hints.strict === true);
    return useTwin
      ? `Armed Safe Twin for ${target.name} (ready to paste)`
      : `Armed Enriched Real Data for ${target.name} (ready to paste)`;
  };

  return {
    list_clipboard_history: () => records(),
    copy_history_entry: async (args, hints) => {
      const entry = findEntry(args.id);
      if (entry.record.kind === 'blocked') throw new Error('Blocked entry cannot be copied (Layer-7 Fail-Closed policy).');
      const twin = args.useSafeTwin === true;
      await write(twin ? entry.record.safeTwin : entry.realText, hints.strict === true);
      state.statusSentence = twin ? 'Copied Safe Twin (ready for ChatGPT/Claude)' : 'Copied Enriched Real Data (ready for Word/Outlook)';
      return state.statusSentence;
    },
    toggle_pin_history: (args) => {
      for (const entry of state.history) if (entry.record.id === args.id) entry.record.pinned = !entry.record.pinned;
      publish('Updated pinned status in volatile RAM');
      return records();
    },
    delete_history_entry: (args) => {
      state.history = state.history.filter((entry) => entry.record.id !== args.id);
      publish('Removed clipboard entry from volatile RAM');
      return records();
    },
    clear_clipboard_history: () => {
      state.history = [];
      state.statusSentence = 'Clipboard History zeroized in RAM';
      publish(state.statusSentence);
      return status();
    },
    simulate_ai_copy_rehydrate: async (args) => {
      const reply = asText(args.aiReply);
      const result = rehydrate(reply);
      if (result.refusedShredded || result.restoredCount === 0) {
        throw new Error('No active SessionVault tokens matched; scrub a brief first.');
      }
      await write(result.text, false);
      const entry = makeEntry(state, aiCopyEntryFields(reply, result.text, result.restoredCount, result.withheldInLinks), nowSec());
      addEntry(entry);
      state.statusSentence = `Auto-rehydrated ${result.restoredCount} token(s) on copy (ready to paste into Word/Outlook · ${result.withheldInLinks} LinkCtx withheld)`;
      return copyRecord(entry.record);
    },
    get_hud_context: () => hudContext(),
    open_quick_paste_hud: (_args, hints) => {
      deps.bookkeeping();
      const query = new URLSearchParams({ mode: 'hud' });
      if (hints.theme) query.set('theme', hints.theme);
      if (hints.appearance) query.set('appearance', hints.appearance);
      deps.openWindow(`/?${query.toString()}`, HUD_WINDOW_NAME, 'width=560,height=460');
      return null;
    },
    hide_quick_paste_hud: () => {
      try {
        if (deps.hasOpener() || deps.windowName() === HUD_WINDOW_NAME) deps.closeWindow();
      } catch {
        // Closing is a courtesy; the browser may refuse it.
      }
      return null;
    },
    hud_paste_entry: (args, hints) => hudPaste(args, hints),
  };
}
