import { describe, expect, it } from 'vitest';
import { metaPill, placeholderSegments, showsPreview } from './toastModel';

describe('meta pill', () => {
  it.each([
    { byteDelta: -34, tokenCount: 4, text: '-34 B' },
    { byteDelta: 48, tokenCount: 3, text: '+48 B' },
    { byteDelta: 0, tokenCount: 1, text: '1 token' },
    { byteDelta: 0, tokenCount: 5, text: '5 tokens' },
    { byteDelta: 0, tokenCount: 0, text: 'Modified' },
  ])('$byteDelta B and $tokenCount tokens read "$text"', ({ byteDelta, tokenCount, text }) => {
    expect(metaPill({ byteDelta, tokenCount })).toBe(text);
  });
});

describe('placeholder highlighter', () => {
  it.each([
    {
      text: '[PERSON_1] [not a token] []',
      tokens: ['[PERSON_1]'],
      plain: [' [not a token] []'],
    },
    {
      text: 'Klientin [PERSON_1] ([AHV_1]) überweist ab [IBAN_1].',
      tokens: ['[PERSON_1]', '[AHV_1]', '[IBAN_1]'],
      plain: ['Klientin ', ' (', ') überweist ab ', '.'],
    },
    { text: '[BETRAG: 1–10 MIO] [DATUM: Q1-2026]', tokens: ['[BETRAG: 1–10 MIO]', '[DATUM: Q1-2026]'], plain: [' '] },
    { text: '[[IBAN_1]] [a] [<b>]', tokens: ['[IBAN_1]'], plain: ['[', '] [a] [<b>]'] },
    { text: 'no marks', tokens: [], plain: ['no marks'] },
  ])('$text', ({ text, tokens, plain }) => {
    const segments = placeholderSegments(text);
    expect(segments.map((segment) => segment.text).join('')).toBe(text);
    expect(segments.filter((segment) => segment.token).map((segment) => segment.text)).toEqual(tokens);
    expect(segments.filter((segment) => !segment.token).map((segment) => segment.text)).toEqual(plain);
  });
});

describe('preview room', () => {
  it.each([
    ['lightbox', true],
    ['big_banner', true],
    ['small_banner', false],
    ['apple_notification', false],
  ])('%s shows a preview: %s', (style, shown) => {
    expect(showsPreview(style)).toBe(shown);
  });
});
