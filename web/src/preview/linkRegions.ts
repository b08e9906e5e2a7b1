// Parts of a reply that a renderer would turn into a request or a link target: HTML tags, Markdown
// link targets and bare addresses. A real value restored there could leave the machine when the
// reply is rendered, so the rehydrator withholds placeholders that start inside them.

import {
  isLetterAt,
  isLetterOrDigitAt,
  isLetterOrDigitBefore,
  isWhitespace,
  startsWithIgnoreAsciiCase,
} from './chars';
import type { TextRange } from './types';

const ADDRESS_PREFIXES = [
  'http://',
  'https://',
  'mailto:',
  'ftp://',
  'javascript:',
  'data:',
  'blob:',
  'file://',
  'www.',
] as const;

/** End of the tag opened at `at`: the first ">" outside quotes; an unclosed tag runs to the end. */
function tagEnd(text: string, at: number): number {
  let quote = 0;
  for (let i = at + 1; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (quote !== 0) {
      if (c === quote) quote = 0;
    } else if (c === 34 || c === 39) {
      quote = c;
    } else if (c === 62) {
      return i + 1;
    }
  }
  return text.length;
}

function isLineBreak(c: number): boolean {
  return c === 10 || c === 13;
}

/** End of the Markdown target opened by "](" at `at`: its matching ")", a line break, or the end. */
function markdownTargetEnd(text: string, at: number): number {
  let depth = 1;
  for (let i = at + 2; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (isLineBreak(c)) return i;
    if (c === 40) depth += 1;
    else if (c === 41) {
      depth -= 1;
      if (depth === 0) return i + 1;
    }
  }
  return text.length;
}

function startsAddress(text: string, at: number): boolean {
  if (ADDRESS_PREFIXES.some((prefix) => startsWithIgnoreAsciiCase(text, at, prefix))) return true;
  return (
    text.startsWith('//', at) && (at === 0 || !isLetterOrDigitBefore(text, at)) && isLetterOrDigitAt(text, at + 2)
  );
}

function addressEnd(text: string, at: number): number {
  let i = at;
  while (i < text.length) {
    const c = text.charCodeAt(i);
    if (isWhitespace(c) || c === 34 || c === 60 || c === 62) break;
    i += 1;
  }
  return i;
}

/** The link regions of `text`, in order and disjoint, found in one pass from left to right. */
export function findLinkRegions(text: string): TextRange[] {
  const regions: TextRange[] = [];
  let at = 0;
  while (at < text.length) {
    const c = text.charCodeAt(at);
    let end = -1;
    if (c === 60) {
      const next = text.charCodeAt(at + 1);
      if (next === 47 || next === 33 || isLetterAt(text, at + 1)) end = tagEnd(text, at);
    } else if (c === 93 && text.charCodeAt(at + 1) === 40) {
      end = markdownTargetEnd(text, at);
    } else if (startsAddress(text, at)) {
      end = addressEnd(text, at);
    }
    if (end > at) {
      regions.push({ start: at, end });
      at = end;
    } else {
      at += 1;
    }
  }
  return regions;
}
