// Alerts: the preview holds none for the toast window and raises samples on request.

import { sampleAlert } from './previewTexts';
import type { CommandTable, SimContext } from './simContext';

type AlertCommands = Pick<CommandTable, 'get_last_toast_payload' | 'hide_toast_overlay' | 'preview_clipboard_alert'>;

export function alertCommands(ctx: SimContext): AlertCommands {
  const { state, alertListeners } = ctx;
  return {
    get_last_toast_payload: () => null,
    hide_toast_overlay: () => null,
    preview_clipboard_alert: (args) => {
      const payload = sampleAlert(args.kind, state.nextAlertId, state.alerts);
      state.nextAlertId += 1;
      for (const listener of [...alertListeners]) listener(payload);
      return null;
    },
  };
}
