import { describe, expect, it } from 'vitest';
import { getDesktopStatus, rehydrateText } from '../api/commands';
import { installFakeHost, removeFakeHost } from '../testing/fakeHost';
import { currentHost, isHostPresent } from './host';

describe('host bridge', () => {
  it('decides presence at every call, so a host added or removed later is seen', async () => {
    expect(isHostPresent()).toBe(false);
    const host = installFakeHost({ answer: () => ({ os: 'linux' }) });
    expect(isHostPresent()).toBe(true);
    await getDesktopStatus();
    expect(host.invokes.map((call) => call.cmd)).toEqual(['get_desktop_status']);
    removeFakeHost();
    expect(isHostPresent()).toBe(false);
  });

  it.each([
    ['no object', undefined],
    ['a function value', () => {}],
    ['an object without invoke', { listen: () => {} }],
    ['invoke that is not a function', { invoke: 'yes' }],
  ])('treats %s as no host', (_name, value) => {
    (globalThis as Record<string, unknown>).__QUIVRA_HOST__ = value;
    expect(currentHost()).toBeNull();
  });

  it('passes the host result through unchanged', async () => {
    const record = { text: 'x', restoredCount: 1, withheldInLinks: 0, refusedShredded: false };
    installFakeHost({ answer: () => record });
    await expect(rehydrateText('[PERSON_1]')).resolves.toBe(record);
  });

  it.each([
    ['a plain string', 'Fail-closed: input exceeds 512 KB cap.'],
    ['an Error', new Error('boom')],
    ['an object', { code: 7 }],
  ])('passes a rejection with %s through unchanged', async (_name, reason) => {
    installFakeHost({
      answer: () => {
        throw reason;
      },
    });
    await expect(rehydrateText('x')).rejects.toBe(reason);
  });
});
