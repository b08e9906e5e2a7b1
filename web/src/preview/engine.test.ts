import { describe, expect, it } from 'vitest';
import { collectCandidates } from './detect';
import { DEFAULT_GAZETTEER, runPreviewEngine } from './engine';
import type { PreviewEngineOptions, PreviewKind, PreviewLayer } from './types';

function spansOf(text: string, options: PreviewEngineOptions = {}): string[] {
  return runPreviewEngine(text, options).spans.map((s) => s.text);
}

describe('each detector', () => {
  interface DetectorRow {
    readonly name: string;
    readonly text: string;
    readonly match: string;
    readonly kind: PreviewKind;
    readonly layer: PreviewLayer;
    readonly validator: string;
    readonly priority: number;
    readonly verified?: boolean;
  }
  const rows: readonly DetectorRow[] = [
    {
      name: 'obfuscated secret',
      text: 'fallback header: dG9rZW46IEVYQU1QTEVFWEFNUExF.',
      match: 'dG9rZW46IEVYQU1QTEVFWEFNUExF',
      kind: 'OBFUSCATED',
      layer: 'L1',
      validator: 'Brisol L1 Base64 De-obfuscator',
      priority: 95,
    },
    {
      name: 'private key',
      text: 'key:\n-----BEGIN RSA PRIVATE KEY-----\nRVhBTVBMRQ==\n-----END RSA PRIVATE KEY-----\nend',
      match: '-----BEGIN RSA PRIVATE KEY-----\nRVhBTVBMRQ==\n-----END RSA PRIVATE KEY-----',
      kind: 'SECRET',
      layer: 'L3',
      validator: 'Brisol SecretScrubber (PEM Key)',
      priority: 100,
    },
    {
      name: 'database address',
      text: 'DSN="postgres://app:EXAMPLE@db.example.invalid:5432/main" set',
      match: 'postgres://app:EXAMPLE@db.example.invalid:5432/main',
      kind: 'SECRET',
      layer: 'L3',
      validator: 'Brisol SecretScrubber (DB URI)',
      priority: 100,
    },
    {
      name: 'AI vendor key',
      text: 'key sk-ant-api03-EXAMPLE_EXAMPLE-EXAMPLE now',
      match: 'sk-ant-api03-EXAMPLE_EXAMPLE-EXAMPLE',
      kind: 'SECRET',
      layer: 'L3',
      validator: 'Brisol SecretScrubber (Anthropic)',
      priority: 100,
    },
    {
      name: 'AI and payment key',
      text: 'STRIPE=sk_live_EXAMPLEEXAMPLEEX;',
      match: 'sk_live_EXAMPLEEXAMPLEEX',
      kind: 'SECRET',
      layer: 'L3',
      validator: 'Brisol SecretScrubber (OpenAI/Stripe)',
      priority: 100,
    },
    {
      name: 'cloud token',
      text: 'aws AKIAEXAMPLEEXAMPLE00 ok',
      match: 'AKIAEXAMPLEEXAMPLE00',
      kind: 'SECRET',
      layer: 'L3',
      validator: 'Brisol SecretScrubber (Cloud Token)',
      priority: 100,
    },
    {
      name: 'JWT',
      text: 'Authorization: eyJFWEFNUExFIjoxfQ.RVhBTVBMRUVYQU1QTEU.RVhBTVBMRQ',
      match: 'eyJFWEFNUExFIjoxfQ.RVhBTVBMRUVYQU1QTEU.RVhBTVBMRQ',
      kind: 'SECRET',
      layer: 'L3',
      validator: 'Brisol SecretScrubber (JWT)',
      priority: 100,
    },
    {
      name: 'IBAN',
      text: 'an CH93 0076 2011 6238 5295 7.',
      match: 'CH93 0076 2011 6238 5295 7',
      kind: 'IBAN',
      layer: 'L2',
      validator: 'ISO 13616 MOD-97',
      priority: 92,
      verified: true,
    },
    {
      name: 'AHV number',
      text: 'AHV 756.1234.5678.97;',
      match: '756.1234.5678.97',
      kind: 'AHV',
      layer: 'L2',
      validator: 'Swiss AHV-13 EAN-13',
      priority: 94,
      verified: true,
    },
    {
      name: 'company UID',
      text: 'UID che 123.456.788 MWST',
      match: 'che 123.456.788',
      kind: 'UID',
      layer: 'L2',
      validator: 'BFS Swiss UID Mod-11',
      priority: 90,
      verified: true,
    },
    {
      name: 'payment card',
      text: 'Karte 4111-1111-1111-1111.',
      match: '4111-1111-1111-1111',
      kind: 'CARD',
      layer: 'L2',
      validator: 'Luhn Mod-10 PAN',
      priority: 91,
      verified: true,
    },
    {
      name: 'e-mail',
      text: 'Mail: corin.vogelsang+x@mail.example.com.',
      match: 'corin.vogelsang+x@mail.example.com',
      kind: 'EMAIL',
      layer: 'L2',
      validator: 'RFC 5322 Email',
      priority: 88,
    },
    {
      name: 'phone',
      text: 'Tel. +41 79 123 45 67.',
      match: '+41 79 123 45 67',
      kind: 'PHONE',
      layer: 'L2',
      validator: 'E.164 Phone',
      priority: 86,
    },
    {
      name: 'gazetteer',
      text: 'bei Ostrel AG, Zug',
      match: 'Ostrel AG',
      kind: 'ORG',
      layer: 'L3',
      validator: 'Brisol L3 Gazetteer',
      priority: 84,
    },
    {
      name: 'sample person',
      text: 'mit Prof. Matteo Ravasini besprochen',
      match: 'Prof. Matteo Ravasini',
      kind: 'PERSON',
      layer: 'L4',
      validator: 'VESKA GLiNER ONNX + Coref',
      priority: 82,
    },
    {
      name: 'salutation',
      text: 'Dear Mr. Hallwyler,',
      match: 'Mr. Hallwyler',
      kind: 'PERSON',
      layer: 'L4',
      validator: 'VESKA Coref Linker (link)',
      priority: 81,
    },
    {
      name: 'amount',
      text: 'Betrag EUR 12,500.50 offen',
      match: 'EUR 12,500.50',
      kind: 'GENERAL_AMOUNT',
      layer: 'L5',
      validator: 'VESKA P1 Generaliser (Amount)',
      priority: 75,
    },
    {
      name: 'date',
      text: 'am 29.02.2024 unterzeichnet',
      match: '29.02.2024',
      kind: 'GENERAL_DATE',
      layer: 'L5',
      validator: 'VESKA P1 Generaliser (Quarter)',
      priority: 74,
    },
  ];

  it.each(rows.map((row) => [row.name, row] as const))('%s', (_name, row) => {
    const result = runPreviewEngine(row.text);
    expect(result.spans).toHaveLength(1);
    const span = result.spans[0];
    expect(span).toMatchObject({
      text: row.match,
      start: row.text.indexOf(row.match),
      end: row.text.indexOf(row.match) + row.match.length,
      kind: row.kind,
      layer: row.layer,
      validator: row.validator,
      verified: row.verified ?? false,
    });
    const candidates = collectCandidates(row.text, { generalise: true, nameRecognition: true, gazetteer: DEFAULT_GAZETTEER });
    const start = row.text.indexOf(row.match);
    const own = candidates.find((c) => c.start === start && c.end === start + row.match.length && c.rule.kind === row.kind);
    expect(own?.rule.priority).toBe(row.priority);
  });
});

describe('detector edges', () => {
  const rows: ReadonlyArray<readonly [string, string, readonly string[]]> = [
    ['Base64 run followed by three "="', 'x dG9rZW46IEVYQU1QTEVFWEFNUExF=== y', []],
    ['Base64 run shorter than 24', 'x dG9rZW46RVhBTVBMRQ== y', []],
    ['PEM block without its end line runs to the end', 'a -----BEGIN PRIVATE KEY-----\nRVhB\nb', ['-----BEGIN PRIVATE KEY-----\nRVhB\nb']],
    ['PEM public key', '-----BEGIN PUBLIC KEY-----\nRVhB\n-----END PUBLIC KEY-----', []],
    ['database scheme in any case', 'MongoDB+SRV://u:EXAMPLE@cluster.example.invalid/db ok', ['MongoDB+SRV://u:EXAMPLE@cluster.example.invalid/db']],
    ['database address ends at an angle bracket', '<redis://:EXAMPLE@cache.example.invalid:6379>', ['redis://:EXAMPLE@cache.example.invalid:6379']],
    ['unknown scheme', 'my-postgres://u:p@h/db and https://example.com', []],
    ['vendor key body shorter than 16', 'sk-ant-api03-EXAMPLEEXAMPLE', []],
    ['cloud access key of 17 characters', 'AKIAEXAMPLEEXAMPLE001', []],
    ['cloud access key glued to a word', 'xAKIAEXAMPLEEXAMPLE00', []],
    ['code-hosting token ends before trailing dashes', 'glpat-EXAMPLEEXAMPLE00-- done', ['glpat-EXAMPLEEXAMPLE00']],
    ['chat-workspace token', 'xoxb-EXAMPLE-EXAMPLE0', ['xoxb-EXAMPLE-EXAMPLE0']],
    ['JWT with a short signature', 'eyJFWEFNUExFIjoxfQ.RVhBTVBMRUVYQU1QTEU.RVhBT', []],
    ['AHV followed by a digit', '756.1234.5678.971', []],
    ['AHV preceded by a digit', '1756.1234.5678.97', []],
    ['UID glued to a word', 'CHE-123.456.788x', []],
    ['card not glued to a leading number', 'Ref 12 4111 1111 1111 1111', ['4111 1111 1111 1111']],
    ['card inside a longer digit run', '941111111111111111', []],
    ['e-mail with a one-letter ending', 'a@b.c', []],
    ['e-mail stops at its last two-letter ending', 'x@example.com.z', ['x@example.com']],
    ['phone without spaces', '+41791234567', ['+41791234567']],
    ['phone with a missing digit', '+41 79 123 45 6', []],
    ['gazetteer term glued to a word', 'Ostrel AGX', []],
    ['salutation before a lower-case word', 'Herr von Arx', []],
    ['salutation glued to a word', 'Herrn Muster', []],
    ['sample person glued to a word', 'XCorin Vogelsang', []],
    ['title before a sample person', 'RA Corin Vogelsang', ['RA Corin Vogelsang']],
    ['amount without a thousands group', 'CHF 1234', []],
    ['amount with four leading digits', 'CHF 1234’000', []],
    ['date glued to digits', '114.03.2026 14.03.20261', []],
    ['date with a one-digit month', '14.3.2026', []],
  ];
  it.each(rows)('%s', (_name, text, expected) => {
    expect(spansOf(text)).toEqual(expected);
  });
});

describe('IBAN search', () => {
  const rows: ReadonlyArray<readonly [string, string, readonly string[]]> = [
    ['followed by a word', 'CH93 0076 2011 6238 5295 7 Bitte', ['CH93 0076 2011 6238 5295 7']],
    ['followed by glued digits', 'CH9300762011623852957123', ['CH9300762011623852957']],
    ['followed by a digit group', 'CH93 0076 2011 6238 5295 7 89', ['CH93 0076 2011 6238 5295 7']],
    ['followed by glued letters', 'DE43123456789012345678abc', ['DE43123456789012345678']],
    ['with dashes', 'GB-Konto: DE43-1234-5678-9012-3456-78.', ['DE43-1234-5678-9012-3456-78']],
    ['country outside the list', 'XK05 1212 0123 4567 8906', []],
    ['not at a word start', 'xCH9300762011623852957', []],
    ['lower-case country letters', 'ch9300762011623852957', []],
    ['double space breaks it', 'CH93 0076  2011 6238 5295 7', []],
  ];
  it.each(rows)('%s', (_name, text, expected) => {
    expect(spansOf(text)).toEqual(expected);
  });
});

describe('placeholders and vault', () => {
  it('keys a salutation alone by its surname', () => {
    const result = runPreviewEngine('Sehr geehrte Frau Hallwyler, wie besprochen.');
    expect(result.scrubbedText).toBe('Sehr geehrte [PERSON_1], wie besprochen.');
    expect(result.spans[0]?.corefGroup).toBe('PERSON::hallwyler');
    expect(result.vaultItems).toEqual([
      expect.objectContaining({ placeholder: '[PERSON_1]', value: 'Frau Hallwyler', count: 1 }),
    ]);
  });

  it('shares a placeholder between a salutation and the sample full name with its surname', () => {
    const result = runPreviewEngine('Frau Fasnacht schreibt. Elodie Fasnacht unterschreibt.');
    expect(result.scrubbedText).toBe('[PERSON_1] schreibt. [PERSON_1] unterschreibt.');
    expect(result.vaultItems).toEqual([
      {
        placeholder: '[PERSON_1]',
        value: 'Elodie Fasnacht',
        variants: ['Frau Fasnacht', 'Elodie Fasnacht'],
        kind: 'PERSON',
        layer: 'L4',
        validator: 'VESKA Coref Linker (link)',
        count: 2,
        corefGroup: 'PERSON::fasnacht',
      },
    ]);
  });

  const numbering: ReadonlyArray<readonly [string, string, string]> = [
    ['placeholder already in the input', '[PERSON_1] traf Jonas Waldegg.', '[PERSON_1] traf [PERSON_2].'],
    [
      'several numbers already in the input',
      '[PERSON_2] und [PERSON_1]: Jonas Waldegg, Herr Hallwyler.',
      '[PERSON_2] und [PERSON_1]: [PERSON_3], [PERSON_4].',
    ],
    ['other kinds do not block the number', '[EMAIL_1] an Herr Hallwyler', '[EMAIL_1] an [PERSON_1]'],
    [
      'one value twice keeps one placeholder',
      'a@example.com, A@Example.com, b@example.com',
      '[EMAIL_1], [EMAIL_1], [EMAIL_2]',
    ],
  ];
  it.each(numbering)('%s', (_name, text, scrubbed) => {
    expect(runPreviewEngine(text).scrubbedText).toBe(scrubbed);
  });

  it('counts a repeated value once in the vault with the longest text', () => {
    const result = runPreviewEngine('Herr Waldegg, dann Jonas Waldegg, wieder Herr Waldegg.');
    expect(result.vaultItems).toHaveLength(1);
    expect(result.vaultItems[0]).toMatchObject({ value: 'Jonas Waldegg', count: 3 });
    expect(result.vaultItems[0]?.variants).toEqual(['Herr Waldegg', 'Jonas Waldegg']);
  });

  it('gives bands no vault item and keeps impossible dates', () => {
    const result = runPreviewEngine(
      'CHF 4’250’000.– und CHF 850’000.– am 14.03.2026, nicht am 31.02.2026.',
    );
    expect(result.scrubbedText).toBe(
      '[BETRAG: 1–10 Mio.] und [BETRAG: 500k–1 Mio.] am [DATUM: Q1 2026], nicht am 31.02.2026.',
    );
    expect(result.vaultItems).toEqual([]);
    expect(result.layerCounts).toEqual({ L1: 0, L2: 0, L3: 0, L4: 0, L5: 3 });
  });
});

describe('kept citations', () => {
  const rows: ReadonlyArray<readonly [string, string, readonly string[]]> = [
    ['court decision', 'Gemäss BGE 145 III 22 gilt', ['BGE 145 III 22']],
    ['statute article', 'nach Art. 321 StGB strafbar', ['Art. 321 StGB']],
    ['article with paragraph and letter', 'Art. 6 Abs. 2 lit. a DSG', ['Art. 6 Abs. 2 lit. a DSG']],
    ['article of the code of obligations', 'Art. 398 OR und Art. 1 ZGB', ['Art. 398 OR', 'Art. 1 ZGB']],
    ['code first', 'siehe OR Art. 97.', ['OR Art. 97']],
    ['article without spaces', 'Art.47BankG', ['Art.47BankG']],
    ['decision without volume', 'BGE 145 22', []],
    ['law glued to a word', 'Art. 321 StGBx und Art. 6 DSGVO', []],
    ['article without law', 'Art. 321 allein', []],
    ['decision glued to a word', 'XBGE 145 III 22', []],
  ];
  it.each(rows)('%s', (_name, text, expected) => {
    const result = runPreviewEngine(text);
    expect(result.keptCitations.map((c) => c.text)).toEqual(expected);
    expect(result.scrubbedText).toBe(text);
  });

  it('keeps citations in the text, counted, with no span over them', () => {
    const text = 'BGE 145 III 22 und Art. 321 StGB; StGB allein.';
    const result = runPreviewEngine(text, { gazetteer: ['StGB', 'BGE 145'] });
    expect(result.scrubbedText).toBe('BGE 145 III 22 und Art. 321 StGB; [ORG_1] allein.');
    expect(result.keptCitations).toEqual([
      {
        id: 'statute-0',
        start: 0,
        end: 14,
        text: 'BGE 145 III 22',
        placeholder: 'BGE 145 III 22',
        kind: 'STATUTE_KEPT',
        layer: 'L2',
        validator: 'VESKA Protected Citation Guard',
      },
      expect.objectContaining({ id: 'statute-19', text: 'Art. 321 StGB' }),
    ]);
  });
});

describe('names after a salutation', () => {
  const rows: ReadonlyArray<readonly [string, string, string]> = [
    ['full name', 'Herr Marco Keller hat angerufen.', '[PERSON_1] hat angerufen.'],
    ['full name in a letter', 'Sehr geehrter Herr Marco Keller,', 'Sehr geehrter [PERSON_1],'],
    ['English full name', 'Dear Mr. John Smith', 'Dear [PERSON_1]'],
    ['particle inside the name', 'Frau Anna von Beispiel schreibt', '[PERSON_1] schreibt'],
    ['four words at most', 'Herr Hans Peter Maria Muster Weber', '[PERSON_1] Weber'],
    ['comma ends the name', 'Frau Anna, Beispiel', '[PERSON_1], Beispiel'],
    ['quote ends the name', 'Herr Marco "Keller"', '[PERSON_1] "Keller"'],
    ['particle first names no one', 'Herr von Arx', 'Herr von Arx'],
    ['amount after the name keeps its band', 'Frau Anna Hallwyler CHF 850’000.–', '[PERSON_1] [BETRAG: 500k–1 Mio.]'],
    ['full name and surname share a placeholder', 'Herr Marco Keller. Frau Keller', '[PERSON_1]. [PERSON_1]'],
    ['full name shares the sample person\'s placeholder', 'Herr Marco Waldegg, Jonas Waldegg', '[PERSON_1], [PERSON_1]'],
  ];
  it.each(rows)('%s', (_name, text, scrubbed) => {
    expect(runPreviewEngine(text).scrubbedText).toBe(scrubbed);
  });
});

describe('resolution through the engine', () => {
  const rows: ReadonlyArray<readonly [string, string, string]> = [
    ['AHV outranks a card on the same digits', '7560000000071', '[AHV_1]'],
    ['database address outranks the e-mail inside it', 'mysql://root:EXAMPLE@db.example.com/x', '[SECRET_1]'],
    ['sample person outranks a salutation over its first name', 'Herr Jonas Waldegg', 'Herr [PERSON_1]'],
    ['gazetteer outranks a salutation', 'Frau Ostrel AG', 'Frau [ORG_1]'],
  ];
  it.each(rows)('%s', (_name, text, scrubbed) => {
    expect(runPreviewEngine(text).scrubbedText).toBe(scrubbed);
  });
});

describe('options', () => {
  const text = 'Herr Hallwyler zahlt CHF 1’000 am 01.04.2026 an Ostrel AG und Lindmatt Treuhand AG.';
  const rows: ReadonlyArray<readonly [string, PreviewEngineOptions, string]> = [
    [
      'defaults',
      {},
      '[PERSON_1] zahlt [BETRAG: <100k] am [DATUM: Q2 2026] an [ORG_1] und [ORG_2].',
    ],
    [
      'generalisation off',
      { generalise: false },
      '[PERSON_1] zahlt CHF 1’000 am 01.04.2026 an [ORG_1] und [ORG_2].',
    ],
    [
      'name recognition off',
      { nameRecognition: false },
      'Herr Hallwyler zahlt [BETRAG: <100k] am [DATUM: Q2 2026] an [ORG_1] und [ORG_2].',
    ],
    [
      'own gazetteer with blank terms',
      { gazetteer: ['  ', 'Hallwyler', ' Ostrel AG '] },
      'Herr [ORG_1] zahlt [BETRAG: <100k] am [DATUM: Q2 2026] an [ORG_2] und Lindmatt Treuhand AG.',
    ],
    [
      'empty gazetteer',
      { gazetteer: [] },
      '[PERSON_1] zahlt [BETRAG: <100k] am [DATUM: Q2 2026] an Ostrel AG und Lindmatt Treuhand AG.',
    ],
  ];
  it.each(rows)('%s', (_name, options, scrubbed) => {
    expect(runPreviewEngine(text, options).scrubbedText).toBe(scrubbed);
  });
});

describe('sensitivity flag', () => {
  const rows: ReadonlyArray<readonly [string, boolean]> = [
    ['Das STRAFVERFAHREN läuft', true],
    ['keine Verurteilung', true],
    ['bezieht SozialHilfe', true],
    ['Diagnose folgt', true],
    ['Mitglied der gewerkschaft', true],
    ['Bankgeheimnis verletzt', true],
    ['nach Art. 47 BankG', true],
    ['nach Art.47BankG', true],
    ['nach art. 47 bankg', true],
    ['nach Art.  47\tBankG', true],
    ['nach Art. 470 BankG', false],
    ['nach Art 47 BankG', false],
    ['ein gewöhnlicher Brief', false],
  ];
  it.each(rows)('%s', (text, sensitive) => {
    expect(runPreviewEngine(text).sensitive).toBe(sensitive);
  });
});

describe('elapsed time', () => {
  const rows: ReadonlyArray<readonly [string, number, number]> = [
    ['never below 0.4 ms', 0.05, 0.4],
    ['two decimals', 3.14159, 3.14],
    ['a clock going backwards', -5, 0.4],
  ];
  it.each(rows)('%s', (_name, elapsed, reported) => {
    const readings = [100, 100 + elapsed];
    const now = (): number => readings.shift() ?? 0;
    expect(runPreviewEngine('text', { now }).elapsedMs).toBe(reported);
  });
});

describe('odd input', () => {
  const rows: ReadonlyArray<readonly [string, unknown, unknown, string]> = [
    ['empty text', '', {}, ''],
    ['not a string', null, {}, ''],
    ['gazetteer with non-text terms', 'Ostrel AG', { gazetteer: [null, 7, 'Ostrel AG'] }, '[ORG_1]'],
    ['gazetteer that is not a list', 'Ostrel AG', { gazetteer: 'Ostrel AG' }, '[ORG_1]'],
    ['lone surrogates around a finding', '\ud800a@example.com\udc00', {}, '\ud800[EMAIL_1]\udc00'],
    ['letters beyond the basic plane', '𝐀 Frau Hallwyler 𝐀', {}, '𝐀 [PERSON_1] 𝐀'],
  ];
  it.each(rows)('%s', (_name, text, options, scrubbed) => {
    expect(runPreviewEngine(text as string, options as PreviewEngineOptions).scrubbedText).toBe(scrubbed);
  });
});
