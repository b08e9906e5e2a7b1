// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { runPreviewEngine } from './engine';
import { SpanChips, STATUTE_CHIP_TITLE } from './SpanChips';
import type { PreviewSpan } from './types';

afterEach(cleanup);

const RAW = 'Laut Art. 321 StGB zahlt Frau Hallwyler CHF 850’000.– mit sk_test_EXAMPLEEXAMPLEEX an a@example.com.';

function chipButtons(): HTMLButtonElement[] {
  return screen.getAllByRole<HTMLButtonElement>('button');
}

function span(id: string, start: number, end: number, raw: string): PreviewSpan {
  return {
    id,
    start,
    end,
    text: raw.slice(start, end),
    placeholder: `[ORG_${id}]`,
    kind: 'ORG',
    layer: 'L3',
    validator: 'Brisol L3 Gazetteer',
    verified: false,
    corefGroup: null,
  };
}

describe('span chips', () => {
  it('draws spans as chips and citations as statute chips between the raw text', () => {
    const { container } = render(<SpanChips rawText={RAW} result={runPreviewEngine(RAW)} />);
    expect(container.textContent).toBe(
      'Laut Art. 321 StGB zahlt [PERSON_1] [BETRAG: 500k–1 Mio.] mit [SECRET_1] an [EMAIL_1].',
    );
    const statute = container.querySelector('.statute-chip');
    expect(statute?.textContent).toBe('Art. 321 StGB');
    expect(statute?.getAttribute('title')).toBe(STATUTE_CHIP_TITLE);
    expect(statute?.tagName).toBe('SPAN');
  });

  it('gives each chip its tooltip, accessible label and style', () => {
    render(<SpanChips rawText={RAW} result={runPreviewEngine(RAW)} />);
    const rows = chipButtons().map((b) => [b.getAttribute('aria-label'), b.title, b.className]);
    expect(rows).toEqual([
      [
        '[PERSON_1], VESKA Coref Linker (link). Click to toggle original value.',
        'L4 · VESKA Coref Linker (link) — click to peek original',
        'tape-chip',
      ],
      [
        '[BETRAG: 500k–1 Mio.], VESKA P1 Generaliser (Amount). Click to toggle original value.',
        'L5 · VESKA P1 Generaliser (Amount) — click to peek original',
        'tape-chip tape-chip--generalised',
      ],
      [
        '[SECRET_1], Brisol SecretScrubber (OpenAI/Stripe). Click to toggle original value.',
        'L3 · Brisol SecretScrubber (OpenAI/Stripe) — click to peek original',
        'tape-chip tape-chip--danger',
      ],
      ['[EMAIL_1], RFC 5322 Email. Click to toggle original value.', 'L2 · RFC 5322 Email — click to peek original', 'tape-chip'],
    ]);
  });

  it('toggles the original by click, Enter and Space', async () => {
    const user = userEvent.setup();
    render(<SpanChips rawText={RAW} result={runPreviewEngine(RAW)} />);
    const [person, amount] = chipButtons();
    if (person === undefined || amount === undefined) throw new Error('chips missing');

    await user.click(person);
    expect([person.textContent, person.className, person.getAttribute('aria-pressed')]).toEqual([
      'Frau Hallwyler',
      'tape-chip tape-chip--peek',
      'true',
    ]);
    amount.focus();
    await user.keyboard('{Enter}');
    expect(amount.textContent).toBe('CHF 850’000.–');
    await user.keyboard(' ');
    expect([amount.textContent, amount.className]).toEqual(['[BETRAG: 500k–1 Mio.]', 'tape-chip tape-chip--generalised']);
    expect(person.textContent).toBe('Frau Hallwyler');
  });

  it('shows placeholders again for a new result', async () => {
    const user = userEvent.setup();
    const { rerender } = render(<SpanChips rawText={RAW} result={runPreviewEngine(RAW)} />);
    await user.click(chipButtons()[0] as HTMLButtonElement);
    rerender(<SpanChips rawText={RAW} result={runPreviewEngine(RAW)} />);
    expect(chipButtons()[0]?.textContent).toBe('[PERSON_1]');
  });

  it('reports the hovered span and its leaving', () => {
    const onHover = vi.fn();
    const result = runPreviewEngine(RAW);
    render(<SpanChips rawText={RAW} result={result} onHover={onHover} />);
    const chip = chipButtons()[2] as HTMLButtonElement;
    fireEvent.mouseEnter(chip);
    fireEvent.mouseLeave(chip);
    expect(onHover.mock.calls).toEqual([[result.spans[2]], [null]]);
  });

  const skipRows: ReadonlyArray<{
    readonly name: string;
    readonly spans: ReadonlyArray<readonly [number, number]>;
    readonly showKept?: boolean;
    readonly text: string;
  }> = [
    { name: 'a span starting inside the previous one is skipped', spans: [[0, 5], [3, 8]], text: '[ORG_a]567 Art. 1 OR' },
    { name: 'a span starting at the previous end is drawn', spans: [[0, 5], [5, 8]], text: '[ORG_a][ORG_b] Art. 1 OR' },
    { name: 'a span starting inside a citation is skipped', spans: [[12, 16]], text: '01234567 Art. 1 OR' },
    { name: 'hidden citations are plain text', spans: [[12, 16]], showKept: false, text: '01234567 Art[ORG_a]OR' },
  ];
  it.each(skipRows.map((row) => [row.name, row] as const))('%s', (_name, row) => {
    const raw = '01234567 Art. 1 OR';
    const citation = runPreviewEngine(raw).keptCitations;
    const spans = row.spans.map(([start, end], i) => span('ab'.charAt(i), start, end, raw));
    const { container } = render(
      <SpanChips rawText={raw} result={{ spans, keptCitations: citation }} showKeptCitations={row.showKept ?? true} />,
    );
    expect(container.textContent).toBe(row.text);
  });

  it('never parses text as HTML', () => {
    const raw = '<img src=x onerror="alert(1)"> Frau <b>Hallwyler</b>';
    const { container } = render(<SpanChips rawText={raw} result={runPreviewEngine(raw)} />);
    expect(container.querySelector('img, b')).toBeNull();
    expect(container.textContent).toBe(raw);
  });
});
