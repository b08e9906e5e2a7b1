// @vitest-environment node
import { ESLint } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

const eslint = new ESLint({ cwd: new URL('..', import.meta.url).pathname });

async function messagesFor(code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: 'src/probe.tsx' });
  return (result?.messages ?? []).map((message) => message.ruleId ?? message.message);
}

describe('lint on HTML sinks', () => {
  // Loading the configuration and its parsers is the slow part; do it once, outside the cases.
  beforeAll(async () => {
    await eslint.lintText('', { filePath: 'src/probe.tsx' });
  }, 180_000);

  it.each([
    ['innerHTML assignment', 'export function f(el: HTMLElement) { el.innerHTML = "<b>x</b>"; }'],
    ['innerHTML read', 'export function f(el: HTMLElement) { return el.innerHTML; }'],
    ['outerHTML', 'export function f(el: HTMLElement, t: string) { el.outerHTML = t; }'],
    ['computed innerHTML', "export function f(el: HTMLElement, t: string) { el['innerHTML'] = t; }"],
    ['insertAdjacentHTML', "export function f(el: HTMLElement, t: string) { el.insertAdjacentHTML('beforeend', t); }"],
    ['document.write', 'export function f(t: string) { document.write(t); }'],
    ['dangerouslySetInnerHTML', 'export const A = (p: { t: string }) => <div dangerouslySetInnerHTML={{ __html: p.t }} />;'],
  ])('rejects %s', async (_name, code) => {
    expect(await messagesFor(code)).toContain('no-restricted-syntax');
  });

  it('accepts text nodes and elements', async () => {
    const code =
      'export function f(el: HTMLElement, t: string) {\n' +
      "  const mark = document.createElement('mark');\n" +
      '  mark.textContent = t;\n' +
      '  el.append(mark, document.createTextNode(t));\n' +
      '}\n';
    expect(await messagesFor(code)).toEqual([]);
  });
});
