// A stand-in for the desktop host, injected before any page script when the test host is not
// built. It keeps a small state shared by the windows of one browser context (page storage) and
// delivers events to all of them (a broadcast channel), so the views can be driven end to end.
// Its scrubbing finds only IBANs and e-mail addresses: it checks the views, not the engine.
// `__standInControl` takes the test host's control requests (set_clipboard_text, emit, window_log);
// a copy in clipboard-manager mode is scrubbed at once, as the clipboard watcher does.

/** Runs inside the page: must not reach anything outside its own body. */
export function installStandInHost(initialStatus: Record<string, unknown>): void {
  const STATE_KEY = '__quivra_stand_in_state';
  const MAX_INPUT = 512 * 1024;
  type Json = Record<string, unknown>;
  interface Entry extends Json {
    id: string;
    kind: string;
    pinned: boolean;
    safeTwin: string;
    realText: string;
  }
  interface State {
    status: Json;
    vault: Array<{ placeholder: string; value: string; kind: string; count: number }>;
    history: Entry[];
    nextId: number;
    clipboard: string;
    frontmost: { identifier: string; name: string } | null;
    windowLog: string[];
    toast: Json | null;
    toastId: number;
  }

  const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
  const fresh = (): State => ({
    status: clone(initialStatus),
    vault: [],
    history: [],
    nextId: 1,
    clipboard: '',
    frontmost: null,
    windowLog: [],
    toast: null,
    toastId: 0,
  });
  const load = (): State => {
    const stored = localStorage.getItem(STATE_KEY);
    return stored ? (JSON.parse(stored) as State) : fresh();
  };
  const save = (state: State) => localStorage.setItem(STATE_KEY, JSON.stringify(state));

  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const deliver = (event: string, payload: unknown) => {
    for (const handler of listeners.get(event) ?? []) handler(clone(payload));
  };
  const channel = new BroadcastChannel('quivra-stand-in-events');
  channel.onmessage = (message: MessageEvent<{ event: string; payload: unknown }>) =>
    deliver(message.data.event, message.data.payload);
  const emit = (event: string, payload: unknown) => {
    channel.postMessage({ event, payload });
    deliver(event, payload);
  };

  const counters = (state: State) => state.status.counters as Record<string, number>;
  const bump = (state: State, key: string, by = 1) => {
    counters(state)[key] = (counters(state)[key] ?? 0) + by;
  };

  const scrub = (state: State, input: string) => {
    const spans: Json[] = [];
    const findings: Array<{ start: number; end: number; kind: string; value: string }> = [];
    const patterns: Array<[string, RegExp]> = [
      ['IBAN', /\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){3,7}(?: ?[A-Z0-9]{1,3})?\b/g],
      ['EMAIL', /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g],
    ];
    for (const [kind, pattern] of patterns) {
      for (const match of input.matchAll(pattern)) {
        const start = match.index ?? 0;
        findings.push({ start, end: start + match[0].length, kind, value: match[0] });
      }
    }
    findings.sort((a, b) => a.start - b.start);
    let output = '';
    let at = 0;
    for (const finding of findings) {
      if (finding.start < at) continue;
      let item = state.vault.find((entry) => entry.value === finding.value);
      if (!item) {
        const number = state.vault.filter((entry) => entry.kind === finding.kind).length + 1;
        item = { placeholder: `[${finding.kind}_${number}]`, value: finding.value, kind: finding.kind, count: 0 };
        state.vault.push(item);
      }
      item.count += 1;
      output += input.slice(at, finding.start) + item.placeholder;
      at = finding.end;
      spans.push({
        start: finding.start,
        end: finding.end,
        placeholder: item.placeholder,
        kind: finding.kind,
        layer: finding.kind === 'IBAN' ? 'L1' : 'L2',
        validator: finding.kind === 'IBAN' ? 'ISO 13616 MOD-97' : 'RFC 5322',
      });
      bump(state, 'totalSpansScrubbed');
      if (finding.kind === 'IBAN') bump(state, 'ibanCount');
    }
    return { text: output + input.slice(at), spans };
  };

  const trace = (spans: Json[]) => ({
    totalElapsedUs: 1270,
    tier1: {
      tier: 'tier1',
      name: 'Tier 1 · Prime Deterministic Core',
      executed: true,
      status: 'ran',
      engineDetail: 'quivra-core L1–L7',
      elapsedUs: 840,
      candidatesFound: spans.length,
      acceptedSpans: spans.map((span) => `${span.placeholder} · ${span.kind}`),
      note: null,
    },
    tier2: {
      tier: 'tier2',
      name: 'Tier 2 · GLiNER2 / Local NER',
      executed: true,
      status: 'ran',
      engineDetail: 'Built-in recogniser',
      elapsedUs: 430,
      candidatesFound: 0,
      acceptedSpans: [],
      note: null,
    },
    tier3: {
      tier: 'tier3',
      name: 'Tier 3 · Local Semantic LLM',
      executed: false,
      status: 'disabled',
      engineDetail: 'Disabled by user',
      elapsedUs: 0,
      candidatesFound: 0,
      acceptedSpans: [],
      note: null,
    },
  });

  const dto = (entry: Entry) => {
    const record: Json = { ...entry };
    delete record.realText;
    return record;
  };

  const addEntry = (state: State, realText: string, safeTwin: string, kinds: string[], sourceApp: string) => {
    const entry: Entry = {
      id: `clip-${state.nextId++}`,
      timestampSec: Math.floor(Date.now() / 1000),
      sourceApp,
      sourceIdentifier: '',
      kind: kinds.length > 0 ? 'scrubbed' : 'clean',
      pinned: false,
      spanCount: kinds.length,
      restoredCount: 0,
      withheldLinks: 0,
      detectedKinds: [...new Set(kinds)],
      safeTwin,
      realPreviewMasked: `Protected in volatile RAM (${[...realText.trim()].length} chars)`,
      originalLength: [...realText].length,
      hasDistinctReal: realText !== safeTwin,
      realText,
    };
    state.history.unshift(entry);
  };

  const statusOf = (state: State): Json => ({
    ...state.status,
    vaultSize: state.status.vaultShredded ? 0 : state.vault.length,
    historyCount: state.history.length,
  });

  const rehydrate = (state: State, input: string) => {
    let restored = 0;
    let text = input;
    for (const item of state.vault) {
      const parts = text.split(item.placeholder);
      restored += parts.length - 1;
      text = parts.join(item.value);
    }
    return { text, restoredCount: restored, withheldInLinks: 0, refusedShredded: false };
  };

  const ALERTS: Record<string, Json> = {
    blocked: {
      kind: 'blocked',
      title: 'Clipboard Blocked',
      subtitle: 'Blocked under Art. 321 StGB / Art. 47 BankG Fail-Closed policy',
      appName: 'Claude',
      tokenCount: 0,
      byteDelta: -128,
      safePreview: null,
    },
    pii_restored: {
      kind: 'pii_restored',
      title: 'PII Restored',
      subtitle: '3 private values re-added locally · ready to paste (⌘V)',
      appName: 'Obsidian',
      tokenCount: 3,
      byteDelta: 48,
      safePreview: null,
    },
    pii_removed: {
      kind: 'pii_removed',
      title: 'PII Removed',
      subtitle: '4 sensitive details scrubbed in 0.42 ms',
      appName: 'Claude',
      tokenCount: 4,
      byteDelta: -34,
      safePreview: 'Klientin [PERSON_1] ([AHV_1]) überweist ab [IBAN_1] an [ORG_1].',
    },
  };

  const engines = () => {
    const unit = (port: number, phase: string) => ({
      sizeHint: '',
      port,
      installed: false,
      running: false,
      managedByQuivra: false,
      phase,
      progressPct: 0,
      message: 'Not installed',
      lastError: null,
    });
    return {
      enginesDir: '~/.quivra/engines',
      gliner2: unit(8192, 'not_installed'),
      lfm3Mlx: unit(8189, 'not_installed'),
      ollamaLfm3: unit(11434, 'stopped'),
    };
  };

  const commands: Record<string, (state: State, args: Json) => unknown> = {
    get_desktop_status: (state) => statusOf(state),
    get_local_engines_status: () => engines(),
    probe_tier_engines: (state) => state.status.tierStatus,
    list_vault_metadata: (state) =>
      state.status.vaultShredded
        ? []
        : state.vault.map((item) => ({
            placeholder: item.placeholder,
            kind: item.kind,
            count: item.count,
            maskedPreview: `Protected in volatile RAM (${[...item.value].length} chars)`,
          })),
    list_clipboard_history: (state) => state.history.map(dto),
    sanitize_text: (state, args) => {
      const input = String(args.input ?? '');
      if (new TextEncoder().encode(input).length > MAX_INPUT) throw 'Fail-closed: input exceeds 512 KB cap.';
      if (state.status.vaultShredded) {
        return {
          blocked: true,
          blockReason: 'SessionVault has been cryptographically shredded (HTTP 410 Gone)',
          sanitizedText: '',
          spans: [],
          keptStatutes: [],
          invisibleCharsStripped: 0,
          elapsedUs: 100,
          vaultSize: 0,
          vaultShredded: true,
          counters: counters(state),
          tierTrace: trace([]),
        };
      }
      const { text, spans } = scrub(state, input);
      state.status.lastTierTrace = trace(spans);
      return {
        blocked: false,
        blockReason: null,
        sanitizedText: text,
        spans,
        keptStatutes: [],
        invisibleCharsStripped: 0,
        elapsedUs: 1270,
        vaultSize: state.vault.length,
        vaultShredded: false,
        counters: counters(state),
        tierTrace: trace(spans),
      };
    },
    sanitize_clipboard_now: (state) => {
      if (state.clipboard === '') throw 'Clipboard has no plain text to scrub.';
      const real = state.clipboard;
      const app = state.frontmost?.name ?? 'Desktop';
      const frontmost = { identifier: '', name: app, os: 'linux', windowTitle: null };
      if (state.status.policyMode === 'fail_closed' && /bankgeheimnis|art\.?\s*47\s*bankg/i.test(real)) {
        state.clipboard = '';
        bump(state, 'failClosedBlocks');
        addEntry(state, '', '[BLOCKED · Layer-7 Fail-Closed (Art. 321 StGB / Art. 47 BankG)]', [], app);
        const entry = state.history[0] as Entry;
        Object.assign(entry, { kind: 'blocked', detectedKinds: ['FAIL_CLOSED'], hasDistinctReal: false });
        const summary = 'BLOCKED · Layer-7 Fail-Closed: sensitive clause cleared from the clipboard.';
        state.status.lastEventSummary = summary;
        const refusal = {
          ok: false,
          summary,
          blocked: true,
          spansCount: 0,
          elapsedUs: 320,
          frontmost,
          routeAction: 'fail_closed',
          sanitizedPreview: null,
        };
        setTimeout(() => {
          emit('quivra://clipboard-event', refusal);
          emit('quivra://history-updated', summary);
        }, 0);
        return refusal;
      }
      const { text, spans } = scrub(state, real);
      bump(state, 'clipboardRuns');
      state.clipboard = text;
      // As the host: only a copy that the scrub changed becomes a history entry.
      if (spans.length > 0 && text !== real) addEntry(state, real, text, spans.map((span) => String(span.kind)), app);
      const summary = `Scrubbed ${spans.length} span(s) in 1.27 ms`;
      state.status.lastEventSummary = summary;
      const response = {
        ok: true,
        summary,
        blocked: false,
        spansCount: spans.length,
        elapsedUs: 1270,
        frontmost,
        routeAction: 'pseudonymise',
        sanitizedPreview: text,
      };
      setTimeout(() => {
        emit('quivra://clipboard-event', response);
        emit('quivra://history-updated', summary);
      }, 0);
      return response;
    },
    rehydrate_clipboard_now: (state) => {
      const result = rehydrate(state, state.clipboard);
      state.clipboard = result.text;
      const summary = `Rehydrated ${result.restoredCount} token(s) · 0 LinkCtx withheld`;
      return { ok: true, summary, blocked: false, routeAction: 'pseudonymise', sanitizedPreview: result.text };
    },
    rehydrate_text: (state, args) => rehydrate(state, String(args.input ?? '')),
    copy_text_local: (state, args) => {
      state.clipboard = String(args.text ?? '');
      return null;
    },
    set_shield_settings: (state, args) => {
      const patch = (args.settings ?? {}) as Json;
      const tierKeys = ['tier1PrimeEnabled', 'tier2GlinerEnabled', 'tier3LlmEnabled', 'tier3Backend', 'tier3OllamaModel'];
      for (const [key, value] of Object.entries(patch)) {
        if (tierKeys.includes(key)) (state.status.tiers as Json)[key] = value;
        else if (key === 'overlayNotifications') Object.assign(state.status.overlayNotifications as Json, value);
        else state.status[key] = value;
      }
      return statusOf(state);
    },
    copy_history_entry: (state, args) => {
      const entry = state.history.find((item) => item.id === args.id);
      if (!entry) throw 'History item not found, expired, or already shredded.';
      state.clipboard = args.useSafeTwin ? entry.safeTwin : entry.realText;
      return args.useSafeTwin ? 'Copied Safe Twin (ready for ChatGPT/Claude)' : 'Copied Enriched Real Data';
    },
    toggle_pin_history: (state, args) => {
      for (const entry of state.history) if (entry.id === args.id) entry.pinned = !entry.pinned;
      return state.history.map(dto);
    },
    delete_history_entry: (state, args) => {
      state.history = state.history.filter((entry) => entry.id !== args.id);
      return state.history.map(dto);
    },
    clear_clipboard_history: (state) => {
      state.history = [];
      state.status.lastEventSummary = 'Clipboard History zeroized in RAM';
      return statusOf(state);
    },
    shred_vault: (state) => {
      state.vault = [];
      state.history = [];
      state.status.vaultShredded = true;
      return statusOf(state);
    },
    reset_vault: (state) => {
      state.vault = [];
      state.status.vaultShredded = false;
      return statusOf(state);
    },
    add_destination_rule: (state, args) => {
      const input = (args.input ?? {}) as Json;
      const tokens = String(input.pattern ?? '')
        .split(',')
        .map((token) => token.trim().toLowerCase())
        .filter((token) => token !== '');
      const tooShort = tokens.find((token) => token.length < 3);
      if (tokens.length === 0) throw 'Rule pattern must contain between 1 and 32 comma-separated app identifiers.';
      if (tooShort !== undefined) throw `Invalid rule identifier token: '${tooShort}'`;
      const rules = state.status.rules as Json[];
      rules.push({
        id: `custom-${rules.length + 1}`,
        label: input.label,
        pattern: tokens.join(', '),
        platform: 'Linux',
        action: input.action,
        builtIn: false,
      });
      return rules;
    },
    update_destination_rule: (state, args) => {
      const rules = state.status.rules as Json[];
      for (const rule of rules) if (rule.id === args.id) rule.action = args.action;
      return rules;
    },
    export_compliance_receipt: (state) =>
      [
        '# Quivra — Local Zero-Egress Exposure Prevented Dossier',
        '',
        '- Workstation OS: linux',
        `- Active Policy Mode: ${String(state.status.policyMode)}`,
        '',
        '## Aggregate Protection Counts (Zero Raw PII Recorded)',
        `- Total Sensitive Spans Scrubbed: ${counters(state).totalSpansScrubbed ?? 0}`,
      ].join('\n'),
    simulate_ai_copy_rehydrate: (state, args) => {
      const result = rehydrate(state, String(args.aiReply ?? ''));
      if (result.restoredCount === 0) throw 'No active SessionVault tokens matched in AI reply; scrub a brief first.';
      addEntry(state, result.text, String(args.aiReply), ['AUTO_REHYDRATED'], 'Browser');
      const entry = state.history[0] as Entry;
      entry.kind = 'auto_rehydrated';
      entry.restoredCount = result.restoredCount;
      return dto(entry);
    },
    get_hud_context: (state) => ({
      targetApp: { identifier: '', name: 'External App', os: 'linux', windowTitle: null },
      targetTrustedLocal: false,
      targetRoute: 'pseudonymise',
      operatingMode: state.status.operatingMode,
      policyMode: state.status.policyMode,
      shieldArmed: state.status.shieldArmed,
      history: state.history.map(dto),
    }),
    open_quick_paste_hud: (state) => {
      state.windowLog.push('hud show');
      setTimeout(() => emit('quivra://hud-opened', null), 0);
      return null;
    },
    hide_quick_paste_hud: (state) => {
      state.windowLog.push('hud hide');
      return null;
    },
    hud_paste_entry: (state, args) => {
      const entry = state.history.find((item) => item.id === args.id);
      if (!entry) throw 'History item not found, expired, or already shredded.';
      if (entry.kind === 'blocked') throw 'Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).';
      state.clipboard = entry.safeTwin;
      const message = 'Armed Safe Twin for External App (⌘V / Ctrl+V to paste)';
      state.status.lastEventSummary = message;
      state.windowLog.push('hud hide');
      setTimeout(() => emit('quivra://history-updated', message), 0);
      return message;
    },
    get_last_toast_payload: (state) => state.toast,
    hide_toast_overlay: (state) => {
      state.windowLog.push('toast hide');
      return null;
    },
    preview_clipboard_alert: (state, args) => {
      const sample = ALERTS[String(args.kind)] ?? ALERTS.pii_removed;
      const settings = state.status.overlayNotifications as Json;
      state.toastId += 1;
      state.toast = {
        id: state.toastId,
        ...sample,
        style: settings.style,
        position: settings.position,
        durationMs: settings.durationMs,
      };
      state.windowLog.push('toast show');
      const payload = state.toast;
      setTimeout(() => emit('quivra://toast-show', payload), 0);
      return null;
    },
  };

  const host = Object.freeze({
    invoke(cmd: string, args?: Json) {
      const body = commands[cmd];
      if (!body) return Promise.reject(`Command ${cmd} not found`);
      const state = load();
      const before = JSON.stringify(state);
      // Windows see each other's storage with a delay: a command that changed nothing must not
      // write back a copy that may already be stale.
      const saveIfChanged = () => {
        if (JSON.stringify(state) !== before) save(state);
      };
      try {
        const result = body(state, clone(args ?? {}));
        saveIfChanged();
        return Promise.resolve(clone(result ?? null));
      } catch (reason) {
        saveIfChanged();
        return Promise.reject(reason);
      }
    },
    listen(event: string, handler: (payload: unknown) => void) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return Promise.resolve(() => {
        set.delete(handler);
      });
    },
  });
  Object.defineProperty(window, '__QUIVRA_HOST__', { value: host, writable: false });

  const control = (request: Json): unknown => {
    const state = load();
    let value: unknown = null;
    if (request.action === 'set_clipboard_text') {
      state.clipboard = String(request.text ?? '');
      // Stands in for the clipboard watcher, which scrubs every copy in clipboard-manager mode.
      if (state.status.operatingMode === 'clipboard_manager' && state.clipboard !== '') {
        commands.sanitize_clipboard_now?.(state, {});
      }
    } else if (request.action === 'set_frontmost_app') {
      const app = request.app as Json | null;
      state.frontmost = app ? { identifier: String(app.bundleId ?? ''), name: String(app.name ?? '') } : null;
    } else if (request.action === 'emit') emit(String(request.event), request.payload ?? null);
    else if (request.action === 'window_log') {
      value = [...state.windowLog];
      if (request.clear === true) state.windowLog = [];
    } else throw new Error('Unknown control action.');
    save(state);
    return value;
  };
  Object.defineProperty(window, '__standInControl', { value: control });
}
