import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DesktopStatus } from '../api/types';
import { mountWorkbench, type Answers } from '../testing/mountWorkbench';
import * as records from '../testing/records';
import type { WorkbenchCore } from './workbenchCore';
import { findPreset, type SamplePreset } from '../shared/samplePresets';
import type { WorkbenchState } from './workbenchState';

afterEach(() => {
  vi.useRealTimers();
});

const REFRESH = ['get_desktop_status', 'list_vault_metadata', 'list_clipboard_history', 'get_local_engines_status'];
const AFTER_SCAN = ['list_vault_metadata', 'list_clipboard_history'];
const EDITOR = 'Bitte überweisen an CH93 0076 2011 6238 5295 7.';

interface Row {
  name: string;
  given?: Partial<WorkbenchState>;
  run: (ops: WorkbenchCore) => unknown;
  answers?: Answers;
  /** Commands in order; the first with its exact arguments. */
  sends: string[];
  firstArgs?: Record<string, unknown>;
  message: string | null;
  failureShown: boolean;
  /** Commands issued together are all sent even when the first is refused. */
  sentOnFailure?: string[];
}

const statusWith = (overrides: Partial<DesktopStatus>) => () => records.status(overrides);
const settings = (patch: Record<string, unknown>) => ({ settings: patch });
const devEnv = findPreset('dev-env') as SamplePreset;

const ROWS: Row[] = [
  {
    name: 'operating mode 1',
    run: (ops) => ops.setOperatingMode('shortcut'),
    sends: ['set_shield_settings'],
    firstArgs: settings({ operatingMode: 'shortcut' }),
    message: 'Mode 1 Active: Shortcut-Only On-Demand Shield (0 background polling)',
    failureShown: false,
  },
  {
    name: 'operating mode 3',
    run: (ops) => ops.setOperatingMode('kel_companion'),
    sends: ['set_shield_settings'],
    message: 'Mode 3 Active: KELDAR Companion Engine (Local Unix IPC · 0 duplicate polling)',
    failureShown: false,
  },
  {
    name: 'operating mode 2',
    run: (ops) => ops.setOperatingMode('clipboard_manager'),
    sends: ['set_shield_settings'],
    message: 'Mode 2 Active: SOTA Auto-Shield Clipboard Manager + Floating Quick-Paste HUD',
    failureShown: false,
  },
  {
    name: 'external-AI guard off',
    run: (ops) => ops.setExternalAiGuard(false),
    sends: ['set_shield_settings'],
    firstArgs: settings({ autoScrubForExternalAi: false }),
    message: 'Outbound External-AI auto-swap paused',
    failureShown: false,
  },
  {
    name: 'auto-rehydrate on',
    run: (ops) => ops.setAutoRehydrate(true),
    sends: ['set_shield_settings'],
    firstArgs: settings({ autoRehydrateOnCopy: true }),
    message: 'Auto-Rehydrate on AI Copy enabled (copy ChatGPT reply -> enriched real data in clipboard)',
    failureShown: false,
  },
  {
    name: 'shield toggle, message from the returned switch',
    run: (ops) => ops.toggleShield(),
    answers: { set_shield_settings: statusWith({ shieldArmed: false }) },
    sends: ['set_shield_settings'],
    firstArgs: settings({ shieldArmed: false }),
    message: 'Clipboard Shield paused',
    failureShown: false,
  },
  {
    name: 'policy, scanned with the chosen policy',
    run: (ops) => ops.setPolicy('fail_closed'),
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    firstArgs: settings({ policyMode: 'fail_closed' }),
    message: 'Policy switched to fail_closed',
    failureShown: false,
  },
  {
    name: 'generalisation, scanned with the returned policy',
    run: (ops) => ops.setGeneralise(false),
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    firstArgs: settings({ enableGeneralise: false }),
    message: null,
    failureShown: false,
  },
  {
    name: 'Tier 1 off',
    run: (ops) => ops.setTier1(false),
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    firstArgs: settings({ tier1PrimeEnabled: false }),
    message: 'Tier 1 Disabled · Running remaining active tiers only',
    failureShown: false,
  },
  {
    name: 'all tiers on',
    run: (ops) => ops.setAllTiers(true),
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    firstArgs: settings({ tier1PrimeEnabled: true, tier2GlinerEnabled: true, tier3LlmEnabled: true }),
    message: 'All 3 PII detection tiers enabled (Tier 1 + Tier 2 + Tier 3)',
    failureShown: false,
  },
  {
    name: 'all tiers off',
    run: (ops) => ops.setAllTiers(false),
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    message: 'All PII detection tiers disabled · Unredacted passthrough active',
    failureShown: false,
  },
  {
    name: 'Tier 2 on names the returned label',
    run: (ops) => ops.setTier2(true),
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    message: 'Tier 2 Enabled · Built-in recogniser',
    failureShown: false,
  },
  {
    name: 'Tier 3 on names the returned label',
    run: (ops) => ops.setTier3(true),
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    firstArgs: settings({ tier3LlmEnabled: true }),
    message: 'Tier 3 Enabled · Ollama · auto',
    failureShown: false,
  },
  {
    name: 'Tier 3 backend while Tier 3 is on',
    run: (ops) => ops.setTier3Backend('gemma4'),
    answers: {
      set_shield_settings: () =>
        records.status({ tiers: { ...records.status().tiers, tier3LlmEnabled: true, tier3Backend: 'gemma4' } }),
    },
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    firstArgs: settings({ tier3Backend: 'gemma4' }),
    message: 'Tier 3 Local Backend: Ollama · auto',
    failureShown: false,
  },
  {
    name: 'Tier 3 backend while Tier 3 is off: no scan',
    run: (ops) => ops.setTier3Backend('lfm3'),
    sends: ['set_shield_settings'],
    message: 'Tier 3 Local Backend: Ollama · auto',
    failureShown: false,
  },
  {
    name: 'automatic Ollama model',
    run: (ops) => ops.setOllamaModel(''),
    sends: ['set_shield_settings'],
    firstArgs: settings({ tier3Backend: 'ollama', tier3OllamaModel: '' }),
    message: 'Ollama model set to auto',
    failureShown: false,
  },
  {
    name: 'gazetteer, split and trimmed',
    given: { gazetteerField: ' Muster AG , ,Projekt X,' },
    run: (ops) => ops.applyGazetteer(),
    sends: ['set_shield_settings', 'sanitize_text', ...AFTER_SCAN],
    firstArgs: settings({ gazetteer: ['Muster AG', 'Projekt X'] }),
    message: 'Updated L3 gazetteer (2 entries)',
    failureShown: false,
  },
  {
    name: 'install an engine',
    run: (ops) => ops.installEngine('gliner2'),
    answers: { install_and_start_engine: () => records.engines({ gliner2: records.engine({ phase: 'installing' }) }) },
    sends: ['install_and_start_engine'],
    firstArgs: { engineId: 'gliner2' },
    message: 'Installing GLiNER2-PII (~420 MB) to ~/.quivra/engines/...',
    failureShown: true,
  },
  {
    name: 'install an engine that reports an error',
    run: (ops) => ops.installEngine('gliner2'),
    answers: {
      install_and_start_engine: () =>
        records.engines({ gliner2: records.engine({ phase: 'error', lastError: 'python3 not found' }) }),
    },
    sends: ['install_and_start_engine'],
    message: 'python3 not found',
    failureShown: true,
  },
  {
    name: 'pull the Ollama model',
    run: (ops) => ops.installEngine('ollama_lfm3'),
    answers: { install_and_start_engine: () => records.engines() },
    sends: ['install_and_start_engine'],
    message: 'Pulling lfm3 into local Ollama (127.0.0.1:11434)...',
    failureShown: true,
  },
  {
    name: 'start an engine',
    run: (ops) => ops.startEngine('lfm3_mlx'),
    answers: { start_local_engine: () => records.engines() },
    sends: ['start_local_engine'],
    firstArgs: { engineId: 'lfm3_mlx' },
    message: 'Starting lfm3_mlx offline on 127.0.0.1...',
    failureShown: true,
  },
  {
    name: 'stop an engine, then probe',
    run: (ops) => ops.stopEngine('gliner2'),
    answers: { stop_local_engine: () => records.engines(), probe_tier_engines: () => records.status().tierStatus },
    sends: ['stop_local_engine', 'probe_tier_engines'],
    message: 'Stopped gliner2 cleanly · RAM released',
    failureShown: true,
  },
  {
    name: 'uninstall an engine, then probe',
    run: (ops) => ops.uninstallEngine('lfm3_mlx'),
    answers: { uninstall_local_engine: () => records.engines(), probe_tier_engines: () => records.status().tierStatus },
    sends: ['uninstall_local_engine', 'probe_tier_engines'],
    message: 'Uninstalled local lfm3_mlx weights cleanly',
    failureShown: true,
  },
  {
    name: 're-probe the engines',
    run: (ops) => ops.reprobeEngines(),
    answers: {
      probe_tier_engines: () => ({
        ...records.status().tierStatus,
        tier2GlinerServerLive: true,
        tier3OllamaLive: true,
        tier3OllamaModels: ['lfm3', 'qwen'],
      }),
    },
    sends: ['probe_tier_engines', 'get_local_engines_status'],
    message: 'Local probes: GLiNER2 live · LFM3 offline · Ollama 2 model(s)',
    failureShown: false,
    sentOnFailure: ['probe_tier_engines', 'get_local_engines_status'],
  },
  {
    name: 'scrub the clipboard, then refresh',
    run: (ops) => ops.scrubClipboard(),
    answers: {
      sanitize_clipboard_now: {
        summary: 'Scrubbed 1 span(s)',
        blocked: false,
        routeAction: 'pseudonymise',
        sanitizedPreview: null,
      },
    },
    sends: ['sanitize_clipboard_now', ...REFRESH],
    message: 'Scrubbed 1 span(s)',
    failureShown: true,
  },
  {
    name: 'rehydrate the clipboard, then refresh',
    run: (ops) => ops.rehydrateClipboard(),
    answers: {
      rehydrate_clipboard_now: {
        summary: 'Rehydrated 2 token(s)',
        blocked: false,
        routeAction: 'pseudonymise',
        sanitizedPreview: null,
      },
    },
    sends: ['rehydrate_clipboard_now', ...REFRESH],
    message: 'Rehydrated 2 token(s)',
    failureShown: true,
  },
  {
    name: 'load a sample',
    run: (ops) => ops.loadSample(devEnv.id),
    sends: ['sanitize_text', ...AFTER_SCAN],
    firstArgs: { input: devEnv.text, modeOverride: null },
    message: `Loaded ${devEnv.label} (${devEnv.profile})`,
    failureShown: true,
  },
  {
    name: 'copy a history entry',
    run: (ops) => ops.copyHistoryEntry('clip-3', true),
    answers: { copy_history_entry: 'Copied Safe Twin (ready for ChatGPT/Claude)' },
    sends: ['copy_history_entry'],
    firstArgs: { id: 'clip-3', useSafeTwin: true },
    message: 'Copied Safe Twin (ready for ChatGPT/Claude)',
    failureShown: true,
  },
  {
    name: 'copy with feedback',
    run: (ops) => ops.copyWithFeedback('[IBAN_1]', 'safe-copy', 'Copied scrubbed text (excluded from OS cloud/history sync)'),
    answers: { copy_text_local: null },
    sends: ['copy_text_local'],
    firstArgs: { text: '[IBAN_1]', concealFromHistory: true },
    message: 'Copied scrubbed text (excluded from OS cloud/history sync)',
    failureShown: false,
  },
  {
    name: 'test an AI copy, then refresh',
    given: { selectedPreset: devEnv.id },
    run: (ops) => ops.testAiCopy(),
    answers: { simulate_ai_copy_rehydrate: () => records.historyEntry({ restoredCount: 4, withheldLinks: 1 }) },
    sends: ['simulate_ai_copy_rehydrate', ...REFRESH],
    firstArgs: { aiReply: devEnv.aiReply },
    message: 'Auto-rehydrated 4 token(s) on ChatGPT copy (LinkCtx withheld 1) — clipboard ready for Word',
    failureShown: true,
  },
  {
    name: 'rehydrate locally, then refresh',
    given: { replyText: 'Hallo [PERSON_1]' },
    run: (ops) => ops.rehydrateLocally(),
    answers: { rehydrate_text: { text: 'Hallo Lea', restoredCount: 1, withheldInLinks: 0, refusedShredded: false } },
    sends: ['rehydrate_text', ...REFRESH],
    firstArgs: { input: 'Hallo [PERSON_1]' },
    message: null,
    failureShown: true,
  },
  {
    name: 'update a rule',
    run: (ops) => ops.updateRule('frontier-ai-web', 'fail_closed'),
    answers: { update_destination_rule: [] },
    sends: ['update_destination_rule'],
    firstArgs: { id: 'frontier-ai-web', action: 'fail_closed' },
    message: 'Updated destination policy (Fail-Closed (Art. 321 / 47))',
    failureShown: false,
  },
  {
    name: 'add a rule, trimmed',
    given: { newRule: { label: ' Outlook ', pattern: ' outlook.exe ', action: 'ocr_mask' } },
    run: (ops) => ops.addRule(),
    answers: { add_destination_rule: [] },
    sends: ['add_destination_rule'],
    firstArgs: { input: { label: 'Outlook', pattern: 'outlook.exe', action: 'ocr_mask' } },
    message: 'Added rule for Outlook',
    failureShown: true,
  },
  {
    name: 'generate the receipt',
    run: (ops) => ops.generateReceipt(),
    answers: { export_compliance_receipt: '# Receipt' },
    sends: ['export_compliance_receipt'],
    message: 'Generated zero-PII Swiss Exposure Receipt',
    failureShown: false,
  },
  {
    name: 'export the receipt through the host clipboard',
    given: { receipt: '# Receipt' },
    run: (ops) => ops.exportReceipt(),
    answers: { copy_text_local: null },
    sends: ['copy_text_local'],
    firstArgs: { text: '# Receipt', concealFromHistory: true },
    message: 'Copied Swiss Compliance Receipt to clipboard',
    failureShown: false,
  },
  {
    name: 'clear the history',
    run: (ops) => ops.clearHistory(),
    sends: ['clear_clipboard_history'],
    message: 'Clipboard History zeroized in RAM',
    failureShown: false,
  },
  {
    name: 'pin an entry',
    run: (ops) => ops.togglePin('clip-1'),
    answers: { toggle_pin_history: [] },
    sends: ['toggle_pin_history'],
    firstArgs: { id: 'clip-1' },
    message: null,
    failureShown: false,
  },
  {
    name: 'delete an entry',
    run: (ops) => ops.deleteEntry('clip-1'),
    answers: { delete_history_entry: [] },
    sends: ['delete_history_entry'],
    firstArgs: { id: 'clip-1' },
    message: null,
    failureShown: false,
  },
  {
    name: 'open the quick-paste window',
    run: (ops) => ops.openQuickPaste(),
    answers: { open_quick_paste_hud: null },
    sends: ['open_quick_paste_hud'],
    firstArgs: undefined,
    message: null,
    failureShown: false,
  },
];

const DEFAULT_ANSWERS: Answers = {
  set_shield_settings: () => records.status(),
  sanitize_text: (args: { input: string }) => records.scanAnswer(args.input),
  clear_clipboard_history: () => records.status(),
};

async function runRow(row: Row, fail: boolean) {
  const first = row.sends[0] ?? '';
  const failure: Answers = fail
    ? {
        [first]: () => {
          throw 'Error: boom';
        },
      }
    : {};
  const bench = await mountWorkbench({ answers: { ...DEFAULT_ANSWERS, ...row.answers, ...failure } });
  await bench.run(() => bench.ops().set({ editorText: EDITOR, ...row.given }));
  bench.forget();
  await bench.run(() => row.run(bench.ops()));
  return bench;
}

describe('workbench operations', () => {
  it.each(ROWS)('$name: sends its commands in order and sets its message', async (row) => {
    const bench = await runRow(row, false);
    expect(bench.sent().map((call) => call.cmd)).toEqual(row.sends);
    if ('firstArgs' in row) expect(bench.sent()[0]?.args).toEqual(row.firstArgs);
    expect(bench.state().message).toBe(row.message);
  });

  it.each(ROWS)('$name: a refusal of its first command is shown: $failureShown', async (row) => {
    const bench = await runRow(row, true);
    expect(bench.sent().map((call) => call.cmd)).toEqual(row.sentOnFailure ?? [row.sends[0]]);
    expect(bench.state().message).toBe(row.failureShown ? 'Error: boom' : null);
  });

  it.each([
    {
      name: 'stop',
      run: (ops: WorkbenchCore) => ops.stopEngine('gliner2'),
      answers: { stop_local_engine: () => records.engines(), probe_tier_engines: () => records.status().tierStatus },
      beside: (state: WorkbenchState) => state.engineFailure,
      shown: { id: 'gliner2', text: 'Error: boom' },
    },
    {
      name: 'restore locally',
      run: (ops: WorkbenchCore) => ops.rehydrateLocally(),
      answers: { rehydrate_text: { text: 'Hallo Lea', restoredCount: 1, withheldInLinks: 0, refusedShredded: false } },
      beside: (state: WorkbenchState) => state.restoreError,
      shown: 'Error: boom',
    },
  ])('a refused $name stays beside its control until the next try answers', async ({ run, answers, beside, shown }) => {
    const refused = await runRow(
      { name: '', run, answers, sends: [Object.keys(answers)[0] as string], message: null, failureShown: true },
      true,
    );
    expect(beside(refused.state())).toEqual(shown);
    refused.answerWith({ ...DEFAULT_ANSWERS, ...answers });
    await refused.run(() => run(refused.ops()));
    expect(beside(refused.state())).toBeNull();
  });

  it('drops an earlier restore result when the next restore is refused', async () => {
    const bench = await mountWorkbench({
      answers: {
        ...DEFAULT_ANSWERS,
        rehydrate_text: { text: 'Hallo Lea', restoredCount: 1, withheldInLinks: 0, refusedShredded: false },
      },
    });
    await bench.run(() => bench.ops().rehydrateLocally());
    expect(bench.state().restoreResult?.text).toBe('Hallo Lea');
    bench.answerWith({
      rehydrate_text: () => {
        throw 'Fail-closed: input exceeds 512 KB local cap';
      },
    });
    await bench.run(() => bench.ops().rehydrateLocally());
    expect(bench.state().restoreResult).toBeNull();
    expect(bench.state().restoreError).toBe('Fail-closed: input exceeds 512 KB local cap');
  });

  it.each([
    { name: 'Re-scan', run: (ops: WorkbenchCore) => ops.rescan(), policy: null },
    { name: 'policy change', run: (ops: WorkbenchCore) => ops.setPolicy('passthrough'), policy: 'passthrough' },
    { name: 'tier change', run: (ops: WorkbenchCore) => ops.setTier2(false), policy: 'pseudonymise' },
  ])('$name with an empty editor still sends the empty text', async ({ run, policy }) => {
    const bench = await mountWorkbench({ answers: DEFAULT_ANSWERS });
    await bench.run(() => run(bench.ops()));
    expect(bench.sent().find((call) => call.cmd === 'sanitize_text')?.args).toEqual({ input: '', modeOverride: policy });
  });

  it.each([
    { name: 'blank label', label: '  ', pattern: 'outlook.exe' },
    { name: 'blank pattern', label: 'Outlook', pattern: '' },
  ])('adds no rule with a $name and shows nothing', async ({ label, pattern }) => {
    const bench = await mountWorkbench();
    await bench.run(() => bench.ops().set({ newRule: { label, pattern, action: 'pseudonymise' } }));
    await bench.run(() => bench.ops().addRule());
    expect(bench.sent()).toEqual([]);
    expect(bench.state().message).toBeNull();
  });

  it.each([
    {
      name: 'with a preview',
      preview: 'Konto [IBAN_1]',
      expected: { sanitizedText: 'Konto [IBAN_1]', blocked: true, workspaceInput: null },
    },
    {
      name: 'without a preview',
      preview: null,
      expected: { sanitizedText: 'safe typed', blocked: false, workspaceInput: 'typed' },
    },
  ])('scrubbing the clipboard $name', async ({ preview, expected }) => {
    const bench = await mountWorkbench({
      answers: {
        ...DEFAULT_ANSWERS,
        sanitize_text: () => records.scanAnswer('safe typed'),
        sanitize_clipboard_now: { summary: 'Done', blocked: true, routeAction: 'fail_closed', sanitizedPreview: preview },
      },
    });
    await bench.run(() => bench.ops().scan('typed'));
    await bench.run(() => bench.ops().scrubClipboard());
    const result = bench.state().scanResult;
    expect({ sanitizedText: result?.sanitizedText, blocked: result?.blocked, workspaceInput: result?.workspaceInput }).toEqual(
      expected,
    );
    expect(bench.state().message).toBe('Done');
  });
});

describe('host events', () => {
  it.each([
    { event: 'quivra://history-updated', payload: 'Armed Safe Twin for Word', message: 'Armed Safe Twin for Word', refresh: true },
    {
      event: 'quivra://clipboard-event',
      payload: { summary: 'Scrubbed 2 span(s)', blocked: false, routeAction: 'pseudonymise', sanitizedPreview: 'x' },
      message: 'Scrubbed 2 span(s)',
      refresh: true,
    },
    { event: 'quivra://open-view', payload: 'vault', message: null, refresh: false },
  ])('$event sets the message and refreshes: $refresh', async ({ event, payload, message, refresh }) => {
    const bench = await mountWorkbench();
    await bench.host.emit(event, payload);
    expect(bench.state().message).toBe(message);
    expect(bench.sent().map((call) => call.cmd)).toEqual(refresh ? REFRESH : []);
    expect(bench.state().section).toBe('shield');
  });

  it('opens the history section on request', async () => {
    const bench = await mountWorkbench();
    await bench.host.emit('quivra://open-view', 'history');
    expect(bench.state().section).toBe('history');
  });

  it('keeps the clipboard result only under the pure theme', async () => {
    const payload = { summary: 'Scrubbed', blocked: false, routeAction: 'pseudonymise', sanitizedPreview: 'x' };
    for (const [theme, kept] of [['dark', false], ['pure', true]] as const) {
      const bench = await mountWorkbench({ theme });
      await bench.host.emit('quivra://clipboard-event', payload);
      expect(bench.state().clipboardResult !== null).toBe(kept);
      bench.unmount();
    }
  });

  it('takes a progress label while scanning, except the final stage', async () => {
    const bench = await mountWorkbench();
    await bench.run(() => bench.ops().scan('text'));
    await bench.host.emit('quivra://scan-progress', { stage: 'tier2', label: 'Scanning · Tier 2 GLiNER2-PII…' });
    expect(bench.state().stageLabel).toBe('Scanning · Tier 2 GLiNER2-PII…');
    await bench.host.emit('quivra://scan-progress', { stage: 'done', label: 'Done' });
    expect(bench.state().stageLabel).toBe('Scanning · Tier 2 GLiNER2-PII…');
  });
});
