// Draws a scrubbed result over the raw text: each span as a placeholder chip that can be flipped to
// show the original, kept citations as statute chips. Everything is rendered as text, never as HTML.

import { useState, type CSSProperties, type ReactNode } from 'react';
import type { KeptCitation, PreviewEngineResult, PreviewKind, PreviewSpan } from './types';

export interface SpanChipsProps {
  /** The text the result was computed from. */
  readonly rawText: string;
  readonly result: Pick<PreviewEngineResult, 'spans' | 'keptCitations'>;
  /** Called with the span under the pointer or keyboard focus, and with null when it leaves. */
  readonly onHover?: (span: PreviewSpan | null) => void;
  /** Draw kept citations as statute chips (default on). */
  readonly showKeptCitations?: boolean;
}

export const STATUTE_CHIP_TITLE =
  'Protected public citation (VESKA detect::protected_regions) — preserved verbatim';

const SURFACE_STYLE: CSSProperties = {
  fontFamily: 'var(--font-mono)',
  fontSize: '12.5px',
  lineHeight: 1.75,
  whiteSpace: 'pre-wrap',
  overflowWrap: 'anywhere',
  wordBreak: 'break-word',
};

const GENERALISED_KINDS: ReadonlySet<PreviewKind> = new Set<PreviewKind>(['GENERAL_AMOUNT', 'GENERAL_DATE']);
const DANGER_KINDS: ReadonlySet<PreviewKind> = new Set<PreviewKind>(['SECRET', 'OBFUSCATED']);

type Mark = { readonly span: PreviewSpan } | { readonly citation: KeptCitation };

function markRange(mark: Mark): { start: number; end: number } {
  return 'span' in mark ? mark.span : mark.citation;
}

/** Spans and citations in order of start, dropping any that starts before the previous one ends. */
function orderedMarks(
  rawLength: number,
  result: SpanChipsProps['result'],
  showKeptCitations: boolean,
): Mark[] {
  const marks: Mark[] = result.spans.map((span) => ({ span }));
  if (showKeptCitations) for (const citation of result.keptCitations) marks.push({ citation });
  marks.sort((a, b) => markRange(a).start - markRange(b).start);
  const drawn: Mark[] = [];
  let previousEnd = 0;
  for (const mark of marks) {
    const { start, end } = markRange(mark);
    if (start < previousEnd || end <= start || end > rawLength) continue;
    drawn.push(mark);
    previousEnd = end;
  }
  return drawn;
}

function chipClass(span: PreviewSpan, peeking: boolean): string {
  if (peeking) return 'tape-chip tape-chip--peek';
  if (GENERALISED_KINDS.has(span.kind)) return 'tape-chip tape-chip--generalised';
  if (DANGER_KINDS.has(span.kind)) return 'tape-chip tape-chip--danger';
  return 'tape-chip';
}

export function SpanChips({ rawText, result, onHover, showKeptCitations = true }: SpanChipsProps): ReactNode {
  // Peeks belong to one result: a new scan starts with every chip showing its placeholder again.
  const [peeks, setPeeks] = useState<{ readonly of: SpanChipsProps['result']; readonly ids: ReadonlySet<string> }>({
    of: result,
    ids: new Set(),
  });
  const peeked = peeks.of === result ? peeks.ids : new Set<string>();

  const toggle = (id: string): void => {
    const ids = new Set(peeked);
    if (ids.has(id)) ids.delete(id);
    else ids.add(id);
    setPeeks({ of: result, ids });
  };

  const parts: ReactNode[] = [];
  let copied = 0;
  for (const mark of orderedMarks(rawText.length, result, showKeptCitations)) {
    const { start, end } = markRange(mark);
    if (start > copied) parts.push(rawText.slice(copied, start));
    copied = end;
    if ('citation' in mark) {
      parts.push(
        <span key={mark.citation.id} className="statute-chip" title={STATUTE_CHIP_TITLE}>
          {mark.citation.text}
        </span>,
      );
      continue;
    }
    const { span } = mark;
    const peeking = peeked.has(span.id);
    parts.push(
      <button
        key={span.id}
        type="button"
        className={chipClass(span, peeking)}
        title={`${span.layer} · ${span.validator} — click to peek original`}
        aria-label={`${span.placeholder}, ${span.validator}. Click to toggle original value.`}
        aria-pressed={peeking}
        data-kind={span.kind}
        onClick={() => {
          toggle(span.id);
        }}
        onMouseEnter={() => onHover?.(span)}
        onMouseLeave={() => onHover?.(null)}
        onFocus={() => onHover?.(span)}
        onBlur={() => onHover?.(null)}
      >
        {peeking ? span.text : span.placeholder}
      </button>,
    );
  }
  if (copied < rawText.length) parts.push(rawText.slice(copied));

  return (
    <div className="mono" style={SURFACE_STYLE}>
      {parts}
    </div>
  );
}
