import { describe, expect, it } from 'vitest';
import { findLinkRegions } from './linkRegions';
import { rehydratePreview } from './rehydrator';
import type { RehydrationVaultEntry } from './types';

describe('link regions', () => {
  const rows: ReadonlyArray<readonly [string, string, readonly string[]]> = [
    ['tag with ">" inside quotes', 'a <img alt="x>y" src=\'b>c\'> d', ['<img alt="x>y" src=\'b>c\'>']],
    ['closing tag and comment', '</b> x <!-- y -->', ['</b>', '<!-- y -->']],
    ['"<" before a space or digit opens no tag', 'a < b and 1<2', []],
    ['unclosed tag runs to the end', 'x <a href="y', ['<a href="y']],
    ['Markdown target with nested parentheses', '[a](b(c)d) e', ['](b(c)d)']],
    ['Markdown target broken by a line break', '[a](b c\nd) e', ['](b c']],
    ['unclosed Markdown target runs to the end', '[a](b c', ['](b c']],
    ['http address', 'see http://example.com/x?y, then', ['http://example.com/x?y,']],
    ['https address in upper case', 'HTTPS://EXAMPLE.COM/a b', ['HTTPS://EXAMPLE.COM/a']],
    ['mailto address', 'mailto:a@example.com?x', ['mailto:a@example.com?x']],
    ['ftp address', 'ftp://files.example.com/a', ['ftp://files.example.com/a']],
    ['javascript address', 'javascript:alert(1) x', ['javascript:alert(1)']],
    ['data address', 'Data:text/plain,x y', ['Data:text/plain,x']],
    ['blob address', 'blob:abc x', ['blob:abc']],
    ['file address', 'file:///etc/x y', ['file:///etc/x']],
    ['www address', 'www.example.com/a', ['www.example.com/a']],
    ['address ends at a double quote', 'x "https://e.com/a" y', ['https://e.com/a']],
    ['address ends at an angle bracket', 'https://e.com/a>b', ['https://e.com/a']],
    ['"//" at the start', '//evil.example/x y', ['//evil.example/x']],
    ['"//" after punctuation', '(//evil.example/x)', ['//evil.example/x)']],
    ['"//" after a letter', 'a//b c', []],
    ['"//" before punctuation', 'x // comment', []],
    ['address inside a tag stays one region', '<a href="https://e.com">', ['<a href="https://e.com">']],
  ];
  it.each(rows)('%s', (_name, text, expected) => {
    expect(findLinkRegions(text).map((r) => text.slice(r.start, r.end))).toEqual(expected);
  });
});

describe('rehydration', () => {
  const vault: RehydrationVaultEntry[] = [
    { placeholder: '[IBAN_1]', value: 'CH93 0076 2011 6238 5295 7' },
    { placeholder: '[PERSON_1]', value: 'Elodie Fasnacht' },
  ];

  it('restores a token in the sentence and withholds the same token in a Markdown link address', () => {
    const reply = 'Zahlung an [IBAN_1]. ![x](https://collector.example.invalid/?i=[IBAN_1])';
    const result = rehydratePreview(reply, vault);
    expect(result.segments).toEqual([
      { text: 'Zahlung an ', status: 'plain' },
      { text: 'CH93 0076 2011 6238 5295 7', status: 'restored' },
      { text: '. ![x](https://collector.example.invalid/?i=', status: 'plain' },
      { text: '[IBAN_1]', status: 'withheld_linkctx' },
      { text: ')', status: 'plain' },
    ]);
    expect(result.restoredCount).toBe(1);
    expect(result.withheldCount).toBe(1);
  });

  const rows: ReadonlyArray<readonly [string, string, string, number, number]> = [
    ['bands are never restored', 'Total [BETRAG: 1–10 Mio.] in [DATUM: Q1 2026]', 'Total [BETRAG: 1–10 Mio.] in [DATUM: Q1 2026]', 0, 0],
    ['unknown tokens stay plain', '[PERSON_2] und [ORG_1] und [person_1]', '[PERSON_2] und [ORG_1] und [person_1]', 0, 0],
    ['band opener without "]" stays plain', '[PERSON_1] schuldet [BETRAG: offen', 'Elodie Fasnacht schuldet [BETRAG: offen', 1, 0],
    ['band runs to the next "]"', '[BETRAG: offen [PERSON_1] x', '[BETRAG: offen [PERSON_1] x', 0, 0],
    ['token in an HTML attribute', '<img src="https://e.invalid/[PERSON_1]"> [PERSON_1]', '<img src="https://e.invalid/[PERSON_1]"> Elodie Fasnacht', 1, 1],
    ['token in a bare address', 'www.e.invalid/[IBAN_1] [IBAN_1]', 'www.e.invalid/[IBAN_1] CH93 0076 2011 6238 5295 7', 1, 1],
    ['token as link text is restored', '[[PERSON_1]](https://e.invalid)', '[Elodie Fasnacht](https://e.invalid)', 1, 0],
    ['adjacent tokens', '[PERSON_1][IBAN_1]', 'Elodie FasnachtCH93 0076 2011 6238 5295 7', 2, 0],
  ];
  it.each(rows)('%s', (_name, reply, joined, restored, withheld) => {
    const result = rehydratePreview(reply, vault);
    expect(result.segments.map((s) => s.text).join('')).toBe(joined);
    expect([result.restoredCount, result.withheldCount]).toEqual([restored, withheld]);
  });

  it('answers empty for input that is not text', () => {
    const nothing = rehydratePreview(null as unknown as string, null as unknown as RehydrationVaultEntry[]);
    expect(nothing).toEqual({ segments: [], restoredCount: 0, withheldCount: 0 });
  });

  it('marks bands as generalised and ignores malformed vault items', () => {
    const odd = [null, { placeholder: 7, value: 'x' }, ...vault] as unknown as RehydrationVaultEntry[];
    const result = rehydratePreview('[DATUM: Q1 2026] [PERSON_1]', odd);
    expect(result.segments).toEqual([
      { text: '[DATUM: Q1 2026]', status: 'generalised' },
      { text: ' ', status: 'plain' },
      { text: 'Elodie Fasnacht', status: 'restored' },
    ]);
  });
});
