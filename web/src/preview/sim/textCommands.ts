// Scrub and rehydrate: typed text, the clipboard, and copies made by the page.

import type { ClipboardActionResponse } from '../../api/types';
import { FIRST_PRESET } from '../../shared/samplePresets';
import { asText, type CommandTable, type SimContext } from './simContext';

type TextCommands = Pick<
  CommandTable,
  'sanitize_text' | 'rehydrate_text' | 'sanitize_clipboard_now' | 'rehydrate_clipboard_now' | 'copy_text_local'
>;

export function textCommands(ctx: SimContext): TextCommands {
  const { state, frontmost, read, write, scrub, rehydrate } = ctx;

  const sanitizeClipboard = async (strict: boolean): Promise<ClipboardActionResponse> => {
    let input = FIRST_PRESET.text;
    try {
      const text = await read();
      if (text !== null) input = text;
      else if (strict) throw new Error('The clipboard has no text.');
    } catch (reason) {
      if (strict) throw reason;
    }
    if (strict && (!state.shieldArmed || state.policyMode === 'passthrough')) {
      return {
        ok: true,
        summary: 'Clipboard is unredacted. Protection is paused.',
        blocked: false,
        spansCount: 0,
        elapsedUs: 0,
        frontmost: frontmost('Browser Preview'),
        routeAction: 'passthrough',
        sanitizedPreview: null,
      };
    }
    const response = scrub(input, null);
    state.counters.clipboardRuns += 1;
    if (!response.blocked) await write(response.sanitizedText, strict);
    state.statusSentence = response.blocked
      ? `BLOCKED · ${response.blockReason ?? ''}`
      : `Scrubbed ${response.spans.length} span(s) in ${(response.elapsedUs / 1000).toFixed(2)} ms`;
    return {
      ok: !response.blocked,
      summary: state.statusSentence,
      blocked: response.blocked,
      spansCount: response.spans.length,
      elapsedUs: response.elapsedUs,
      frontmost: frontmost('Browser Preview'),
      routeAction: response.blocked ? 'fail_closed' : 'pseudonymise',
      sanitizedPreview: response.blocked ? null : response.sanitizedText,
    };
  };

  const rehydrateClipboard = async (): Promise<ClipboardActionResponse> => {
    let input = FIRST_PRESET.aiReply;
    try {
      input = (await read()) ?? input;
    } catch {
      // Falls back to the sample reply.
    }
    const result = rehydrate(input);
    if (!result.refusedShredded) await write(result.text, false);
    state.statusSentence = result.refusedShredded
      ? 'Refused rehydrate: RAM vault shredded'
      : `Rehydrated ${result.restoredCount} token(s) · ${result.withheldInLinks} LinkCtx withheld`;
    return {
      ok: !result.refusedShredded,
      summary: state.statusSentence,
      blocked: result.refusedShredded,
      spansCount: result.restoredCount,
      elapsedUs: 120,
      frontmost: frontmost('Browser Preview'),
      routeAction: 'pseudonymise',
      sanitizedPreview: result.text,
    };
  };

  return {
    sanitize_text: (args) =>
      scrub(asText(args.input), typeof args.modeOverride === 'string' ? args.modeOverride : null),
    rehydrate_text: (args) => rehydrate(asText(args.input)),
    sanitize_clipboard_now: (_args, hints) => sanitizeClipboard(hints.strict === true),
    rehydrate_clipboard_now: () => rehydrateClipboard(),
    copy_text_local: async (args, hints) => {
      await write(asText(args.text), hints.strict === true);
      return null;
    },
  };
}
