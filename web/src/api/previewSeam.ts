// What runs in the page when no host is present. The page registers the in-page preview here at
// load, so the command API never imports the preview and the preview may import the API.

import type { CommandName } from './commandNames';
import type {
  ClipboardActionResponse,
  ClipboardHistoryDto,
  LocalEnginesOverview,
  ScanProgressPayload,
  ToastNotificationPayload,
} from './types';
import type { Unsubscribe } from '../bridge/host';

/**
 * Values some operations take that only the preview uses; the host never receives them.
 * `strict`: a refused browser clipboard write or read is reported instead of dropped.
 * `theme`/`appearance`: carried into the preview HUD window's address.
 * `target`: the application a preview HUD paste goes to.
 */
export interface PreviewHints {
  strict?: boolean;
  theme?: string;
  appearance?: string;
  target?: { identifier: string; name: string };
}

/** Optional handlers of the host events, in the order they are registered. */
export interface HostEventHandlers {
  onClipboardEvent?: (payload: ClipboardActionResponse) => void;
  onHistoryUpdated?: (summary: string) => void;
  onOpenView?: (view: string) => void;
  onHudOpened?: () => void;
  onEngineProgress?: (overview: LocalEnginesOverview) => void;
  onScanProgress?: (progress: ScanProgressPayload) => void;
}

export type ToastHandler = (payload: ToastNotificationPayload) => void;

/** One entry of the preview's in-memory history as the page global hands it out. */
export interface PreviewRamEntry {
  realText: string;
  record: ClipboardHistoryDto;
}

export type PreviewInvoke = (
  command: CommandName,
  args: Record<string, unknown> | undefined,
  hints: PreviewHints,
) => Promise<unknown>;

export type PreviewListen = (handlers: HostEventHandlers) => Promise<Unsubscribe>;
export type PreviewListenToast = (handler: ToastHandler) => Promise<Unsubscribe>;

/** What answers commands and events while no host is present. */
export interface PreviewBackend {
  invoke: PreviewInvoke;
  listen: PreviewListen;
  listenToast: PreviewListenToast;
}

let registered: PreviewBackend | null = null;

/** Called once at load when the page has no host; null takes it away again. */
export function registerPreview(backend: PreviewBackend | null): void {
  registered = backend;
}

/** Runs `run` on the registered preview; a page that started with a host has none. */
export function withPreview<T>(run: (preview: PreviewBackend) => Promise<T>): Promise<T> {
  return registered ? run(registered) : Promise.reject(new Error('No host and no in-page preview.'));
}
