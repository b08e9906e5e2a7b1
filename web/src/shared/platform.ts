// The one place that decides whether the host runs on a Mac. Every view asks here.

interface HasOs {
  os?: string | null;
}

/** No status yet counts as Mac, and so does any os naming mac or darwin ("macos (preview)"). */
export function isMacPlatform(status: HasOs | null | undefined): boolean {
  if (!status || typeof status.os !== 'string') return true;
  const os = status.os.toLowerCase();
  return os.includes('mac') || os.includes('darwin');
}

/** The paste key as the user presses it on this platform. */
export function pasteKeyLabel(status: HasOs | null | undefined): string {
  return isMacPlatform(status) ? '⌘V' : 'Ctrl+V';
}

/** The print key as the user presses it on this platform. */
export function printKeyLabel(status: HasOs | null | undefined): string {
  return isMacPlatform(status) ? '⌘P' : 'Ctrl+P';
}
