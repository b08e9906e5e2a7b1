// Fixed stand-ins for everything the preview reaches outside the page, for its tests.

import type { ChannelLike, PreviewDeps } from './previewSimulator';

export const FIXED_NOW_MS = 1_800_000_000_000;

/** One bus per test: every channel opened on it hears the others' messages. */
export class FakeBus {
  readonly channels = new Set<ChannelLike>();
  readonly posted: unknown[] = [];

  open = (): ChannelLike => {
    const channel: ChannelLike = {
      onmessage: null,
      postMessage: (message) => {
        this.posted.push(message);
        for (const other of this.channels) if (other !== channel) other.onmessage?.({ data: message });
      },
      close: () => this.channels.delete(channel),
    };
    this.channels.add(channel);
    return channel;
  };

  /** A message as if another window had posted it. */
  deliver(message: unknown): void {
    for (const channel of this.channels) channel.onmessage?.({ data: message });
  }
}

export interface FakeClipboard {
  text: string;
  readFails: boolean;
  writeFails: boolean;
  readText(): Promise<string>;
  writeText(text: string): Promise<void>;
}

export function fakeClipboard(text = ''): FakeClipboard {
  return {
    text,
    readFails: false,
    writeFails: false,
    readText() {
      return this.readFails ? Promise.reject(new Error('Read permission denied.')) : Promise.resolve(this.text);
    },
    writeText(next: string) {
      if (this.writeFails) return Promise.reject(new Error('Write permission denied.'));
      this.text = next;
      return Promise.resolve();
    },
  };
}

export function fakeDeps(overrides: Partial<PreviewDeps> = {}): PreviewDeps {
  return {
    nowMs: () => FIXED_NOW_MS,
    monotonicMs: () => 0,
    random: () => 0.5,
    userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)',
    clipboard: fakeClipboard(),
    openChannel: null,
    openerHistory: () => null,
    openWindow: () => {},
    closeWindow: () => {},
    windowName: () => '',
    hasOpener: () => false,
    bookkeeping: () => {},
    ...overrides,
  };
}
