import { afterEach, describe, expect, it, vi } from 'vitest';
import { HOLD } from '../testing/heldHost';
import { mountWorkbench } from '../testing/mountWorkbench';
import * as records from '../testing/records';

afterEach(() => {
  vi.useRealTimers();
});

const scans = (sent: Array<{ cmd: string; args?: Record<string, unknown> }>) =>
  sent.filter((call) => call.cmd === 'sanitize_text').map((call) => call.args);

describe('workbench answers arriving out of order', () => {
  it('shows the newer scan when the older answers last, without touching scanning', async () => {
    const bench = await mountWorkbench();
    await bench.run(() => bench.ops().scan('A'));
    await bench.run(() => bench.ops().scan('B'));
    const first = bench.host.waiting('sanitize_text', 0);
    const second = bench.host.waiting('sanitize_text', 1);
    await bench.host.answer(second, records.scanAnswer('safe B'));
    expect(bench.state().scanning).toBe(false);
    bench.ops().set({ scanning: true });
    await bench.host.answer(first, records.scanAnswer('safe A'));
    expect(bench.state().scanResult?.sanitizedText).toBe('safe B');
    expect(bench.state().scanResult?.workspaceInput).toBe('B');
    expect(bench.state().scanning).toBe(true);
  });

  it.each([
    { name: 'a file that is read drops the outstanding scan', size: 10, lands: false },
    { name: 'a file refused for its size lets the outstanding scan land', size: 524_289, lands: true },
  ])('$name', async ({ size, lands }) => {
    const bench = await mountWorkbench();
    await bench.run(() => bench.ops().scan('typed'));
    const outstanding = bench.host.waiting('sanitize_text');
    await bench.run(() => bench.ops().openFile(new File(['x'.repeat(size)], 'f.txt')));
    await bench.advance(10);
    await bench.host.answer(outstanding, records.scanAnswer('safe typed'));
    expect(bench.state().scanResult?.sanitizedText === 'safe typed').toBe(lands);
  });

  it('drops all four answers of a refresh once a newer refresh has started', async () => {
    const bench = await mountWorkbench();
    bench.answerWith({
      get_desktop_status: HOLD,
      list_vault_metadata: HOLD,
      list_clipboard_history: HOLD,
      get_local_engines_status: HOLD,
    });
    await bench.run(() => bench.ops().refresh());
    await bench.run(() => bench.ops().refresh());
    const older = ['get_desktop_status', 'list_vault_metadata', 'list_clipboard_history', 'get_local_engines_status'];
    for (const cmd of older) {
      const first = bench.host.waiting(cmd);
      const answer = {
        get_desktop_status: records.status({ version: '9.9.9', vaultSize: 7 }),
        list_vault_metadata: [{ placeholder: '[IBAN_1]', kind: 'IBAN', count: 1, maskedPreview: 'x' }],
        list_clipboard_history: [records.historyEntry()],
        get_local_engines_status: records.engines({ gliner2: records.engine({ phase: 'running' }) }),
      }[cmd];
      await bench.host.answer(first, answer);
    }
    expect(bench.state().status?.version).toBe('0.1.6');
    expect(bench.state().vault).toEqual([]);
    expect(bench.state().history).toEqual([]);
    expect(bench.state().engines?.gliner2.phase).toBe('not_installed');
  });

  it('takes the status fields a scan changes from its answer, then fetches only the two lists', async () => {
    const bench = await mountWorkbench();
    await bench.run(() => bench.ops().scan('IBAN text'));
    bench.forget();
    const answer = records.scanAnswer('[IBAN_1]', {
      vaultSize: 3,
      vaultShredded: false,
      counters: records.counters({ totalSpansScrubbed: 5 }),
      tierTrace: records.trace(1234),
    });
    await bench.host.answer('sanitize_text', answer);
    const held = bench.state().status;
    expect([held?.vaultSize, held?.counters.totalSpansScrubbed, held?.lastTierTrace?.totalElapsedUs]).toEqual([
      3, 5, 1234,
    ]);
    expect(held?.version).toBe('0.1.6');
    expect(bench.sent().map((call) => call.cmd)).toEqual(['list_vault_metadata', 'list_clipboard_history']);
  });

  it('sends one scan with the final text for three keystrokes within the typing pause', async () => {
    const bench = await mountWorkbench();
    for (const text of ['B', 'Bi', 'Bit']) {
      await bench.run(() => bench.ops().editText(text));
      await bench.advance(30);
    }
    expect(scans(bench.sent())).toEqual([]);
    await bench.advance(90);
    expect(scans(bench.sent())).toEqual([{ input: 'Bit', modeOverride: null }]);
  });

  it('stops the mount when the status request fails: no refresh, no scan, no subscription, the error shown', async () => {
    const bench = await mountWorkbench({
      answers: {
        get_desktop_status: () => {
          throw 'Status task join error: cancelled';
        },
      },
    });
    await bench.advance(500);
    expect(bench.host.names().filter((cmd) => cmd !== 'get_desktop_status' && cmd !== 'get_local_engines_status')).toEqual(
      [],
    );
    expect(bench.host.listenerCount()).toBe(0);
    expect(bench.state()).toMatchObject({
      status: null,
      startFailed: true,
      message: 'Status task join error: cancelled',
    });
  });

  it('subscribes five events after the mount refresh and removes them on unmount', async () => {
    const bench = await mountWorkbench();
    expect(bench.host.listenerCount()).toBe(5);
    expect(bench.host.listenerCount('quivra://hud-opened')).toBe(0);
    expect(bench.state().editorText).toBe('');
    expect(bench.state().gazetteerField).toBe('Muster AG');
    bench.unmount();
    expect(bench.host.listenerCount()).toBe(0);
  });

  it('moves the copied label to a second copy; the first timer leaves it alone', async () => {
    const bench = await mountWorkbench({ answers: { copy_text_local: null } });
    await bench.run(() => bench.ops().copyWithFeedback('a', 'safe-copy', 'one'));
    await bench.advance(1000);
    await bench.run(() => bench.ops().copyWithFeedback('b', 'receipt-copy', 'two'));
    expect(bench.state().copiedKey).toBe('receipt-copy');
    await bench.advance(700);
    expect(bench.state().copiedKey).toBe('receipt-copy');
    await bench.advance(900);
    expect(bench.state().copiedKey).toBeNull();
  });

  it('scans once without a policy when the theme turns pure and the text differs from the result', async () => {
    const bench = await mountWorkbench({ answers: { sanitize_text: (args: { input: string }) => records.scanAnswer(args.input) } });
    await bench.run(() => bench.ops().scan('first'));
    await bench.run(() => bench.ops().set({ editorText: 'edited' }));
    bench.forget();
    await bench.setTheme('light');
    await bench.setTheme('pure');
    await bench.setTheme('dark');
    expect(scans(bench.sent())).toEqual([{ input: 'edited', modeOverride: null }]);
  });
});

describe('engines that start running', () => {
  const running = (port: number) => records.engine({ phase: 'running', running: true, installed: true, port });

  it('switches both tiers on with one patch and re-scans the text', async () => {
    const bench = await mountWorkbench({
      answers: { set_shield_settings: () => records.status({ policyMode: 'fail_closed' }) },
    });
    await bench.run(() => bench.ops().set({ editorText: 'Konto CH93' }));
    bench.forget();
    await bench.host.emit(
      'quivra://engine-progress',
      records.engines({ gliner2: running(8192), lfm3Mlx: running(8189) }),
    );
    expect(bench.sent()).toEqual([
      {
        cmd: 'set_shield_settings',
        args: { settings: { tier2GlinerEnabled: true, tier3LlmEnabled: true, tier3Backend: 'lfm3' } },
      },
      { cmd: 'sanitize_text', args: { input: 'Konto CH93', modeOverride: 'fail_closed' } },
    ]);
    expect(bench.state().message).toBe('GLiNER2-PII live on 127.0.0.1:8192 · Tier 2 active');
  });

  it('leaves an engine alone that was already running at the last refresh', async () => {
    const alreadyRunning = records.engines({ ollamaLfm3: running(11434) });
    const bench = await mountWorkbench({ answers: { get_local_engines_status: () => alreadyRunning } });
    bench.forget();
    await bench.host.emit('quivra://engine-progress', alreadyRunning);
    expect(bench.sent()).toEqual([]);
    expect(bench.state().engines).toEqual(alreadyRunning);
  });

  it('does not re-scan a blank editor after switching a tier on', async () => {
    const bench = await mountWorkbench({ answers: { set_shield_settings: () => records.status() } });
    bench.forget();
    await bench.host.emit('quivra://engine-progress', records.engines({ ollamaLfm3: running(11434) }));
    expect(bench.sent()).toEqual([
      {
        cmd: 'set_shield_settings',
        args: { settings: { tier3LlmEnabled: true, tier3Backend: 'ollama', tier3OllamaModel: 'lfm3' } },
      },
    ]);
  });
});

describe('files', () => {
  it.each([
    { size: 524_288, read: true, message: 'Scrubbed f.txt locally in RAM · 0 bytes uploaded' },
    { size: 524_289, read: false, message: 'Fail-closed: f.txt exceeds 512 KB local cap (512 KB)' },
  ])('a file of $size bytes is read: $read', async ({ size, read, message }) => {
    const bench = await mountWorkbench({ answers: { sanitize_text: () => records.scanAnswer('ok') } });
    await bench.run(() => bench.ops().set({ editorText: 'kept' }));
    await bench.run(() => bench.ops().openFile(new File(['a'.repeat(size)], 'f.txt')));
    await bench.advance(10);
    expect(bench.state().editorText.length).toBe(read ? size : 4);
    expect(bench.state().message).toBe(message);
  });

  it('reads any file as UTF-8 and keeps its text when the host refuses it', async () => {
    const refusal = 'Fail-closed: input exceeds 512 KB cap.';
    const bench = await mountWorkbench({
      answers: {
        sanitize_text: () => {
          throw refusal;
        },
      },
    });
    const bytes = new Uint8Array([0x47, 0x72, 0xc3, 0xbc, 0x65, 0x7a, 0x69, 0xff]);
    await bench.run(() => bench.ops().openFile(new File([bytes], 'photo.png', { type: 'image/png' })));
    await bench.advance(10);
    expect(bench.state().editorText).toBe('Grüezi\uFFFD');
    expect(bench.state().fileName).toBe('photo.png');
    expect(bench.state().message).toBe(refusal);
  });
});

describe('shred in two steps', () => {
  it('arms first, then shreds and empties every buffer, then allocates a fresh vault and re-scans', async () => {
    const bench = await mountWorkbench({
      answers: {
        shred_vault: () => records.status({ vaultShredded: true }),
        reset_vault: () => records.status({ policyMode: 'passthrough' }),
        sanitize_text: (args: { input: string }) => records.scanAnswer(args.input),
        export_compliance_receipt: '# receipt',
        rehydrate_text: { text: 'x', restoredCount: 1, withheldInLinks: 0, refusedShredded: false },
      },
    });
    await bench.run(() => bench.ops().scan('secret text'));
    await bench.run(() => bench.ops().generateReceipt());
    await bench.run(() => bench.ops().rehydrateLocally());
    bench.forget();

    await bench.run(() => bench.ops().shred());
    expect(bench.sent()).toEqual([]);
    expect(bench.state().shredArmed).toBe(true);

    await bench.run(() => bench.ops().set({ editorText: 'typed again' }));
    await bench.run(() => bench.ops().shred());
    expect(bench.sent().map((call) => call.cmd)).toEqual(['shred_vault']);
    const after = bench.state();
    expect([after.editorText, after.scanResult, after.replyText, after.restoreResult, after.receipt]).toEqual([
      '',
      null,
      '',
      null,
      '',
    ]);
    expect(after.shredArmed).toBe(false);
    expect(after.message).toBe('RAM SessionVault, Clipboard History & UI buffers zeroized (HTTP 410 Gone)');

    bench.forget();
    await bench.run(() => bench.ops().shred());
    expect(bench.sent()).toEqual([
      { cmd: 'reset_vault', args: undefined },
      { cmd: 'sanitize_text', args: { input: '', modeOverride: 'passthrough' } },
      { cmd: 'list_vault_metadata', args: undefined },
      { cmd: 'list_clipboard_history', args: undefined },
    ]);
    expect(bench.state().message).toBe('Fresh ephemeral RAM SessionVault allocated');
  });

  it('keeps an answer that arrives after the shred from bringing text back', async () => {
    const bench = await mountWorkbench({ answers: { shred_vault: () => records.status({ vaultShredded: true }) } });
    await bench.run(() => bench.ops().scan('Konto CH93 0076 2011 6238 5295 7'));
    await bench.run(() => bench.ops().shred());
    await bench.run(() => bench.ops().shred());
    await bench.host.answer('sanitize_text', records.scanAnswer('Konto [IBAN_1]'));
    expect(bench.state().scanResult).toBeNull();
  });
});
