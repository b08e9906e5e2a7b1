import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, inject, it } from 'vitest';
import { target } from './support/browser';

async function get(path: string): Promise<Response> {
  return fetch(new URL(path, target().baseUrl));
}

describe('host page', () => {
  it('is the one page every window loads', async () => {
    const html = await (await get('/')).text();
    expect(html).toContain('<html lang="en">');
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('<title>Quivra — Local Zero-Egress PII &amp; Secret Shield</title>');
    expect(html).toMatch(
      /<link rel="icon" type="image\/svg\+xml" href="data:image\/svg\+xml,[^"]*stroke='%230B6B54'[^"]*M12 3l7 3v5c0 4\.97-3\.05 8\.77-7 10-3\.95-1\.23-7-5\.03-7-10V6l7-3z[^"]*M9 12h6[^"]*"/,
    );
    const head = html.slice(html.indexOf('<head>'), html.indexOf('</head>'));
    const assets = [...head.matchAll(/<(script|link)\b[^>]*>/g)]
      .map((match) => match[0])
      .filter((tag) => tag.startsWith('<script') || tag.includes('rel="stylesheet"'));
    expect(assets).toHaveLength(2);
    expect(assets[0]).toMatch(/^<script type="module" crossorigin src="\/assets\/[\w-]+\.js">$/);
    expect(assets[1]).toMatch(/^<link rel="stylesheet" crossorigin href="\/assets\/[\w-]+\.css">$/);
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)[^>]*>/);
    expect(html).not.toContain('<style');
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });

  it('serves every asset it names with its type', async () => {
    const html = await (await get('/')).text();
    const paths = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map((match) => match[1] ?? '');
    const types = await Promise.all(
      paths.map(async (path) => (await get(path)).headers.get('content-type')?.split(';')[0]),
    );
    expect(types.sort()).toEqual(['text/css', 'text/javascript']);
  });

  // Decided before the file's host starts: with a test host the page comes from its embedded copy.
  it.runIf(!inject('testHostBinary'))('builds exactly one page, one script and one stylesheet', () => {
    const current = target();
    if (current.kind !== 'preview') return;
    expect(readdirSync(current.distDir).sort()).toEqual(['assets', 'index.html']);
    const assets = readdirSync(join(current.distDir, 'assets'));
    expect(assets.map((name) => name.split('.').at(-1)).sort()).toEqual(['css', 'js']);
  });
});
