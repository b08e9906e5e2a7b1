// The desktop shell keeps the main window hidden until its page carries this mark, so the window
// first appears whole: its status shown (or the error that took its place) and, on a first run,
// the welcome dialog already open.
export const PAGE_READY_ATTRIBUTE = 'data-page-ready';

/** The mark's attribute to spread on a view's outermost element; none while it is not ready. */
export function pageReadyMark(ready: boolean): Record<string, string> {
  return ready ? { [PAGE_READY_ATTRIBUTE]: '' } : {};
}
