// The one state record every slice of the workbench reads and writes.

import { errorText } from '../../api/errorText';
import type { Appearance, ThemeId } from '../../shared/themes';
import type { WorkbenchState } from '../workbenchState';

export type Patch = Partial<WorkbenchState> | ((state: WorkbenchState) => Partial<WorkbenchState>);

export interface WorkbenchStore {
  /** The record last written, rendered or not. */
  get(): WorkbenchState;
  update(patch: Patch): void;
  theme(): ThemeId;
  appearance(): Appearance;
  setLook(theme: ThemeId, appearance: Appearance): void;
  /** Shows a command's refusal as the message. */
  showFailure(reason: unknown): void;
}

/** `publish` receives every new record; the store keeps the latest itself. */
export function createWorkbenchStore(
  initial: WorkbenchState,
  publish: (state: WorkbenchState) => void,
  initialTheme: ThemeId,
): WorkbenchStore {
  let state = initial;
  let theme = initialTheme;
  let appearance: Appearance = 'light';
  const update = (patch: Patch) => {
    const change = typeof patch === 'function' ? patch(state) : patch;
    state = { ...state, ...change };
    publish(state);
  };
  return {
    get: () => state,
    update,
    theme: () => theme,
    appearance: () => appearance,
    setLook(nextTheme, nextAppearance) {
      theme = nextTheme;
      appearance = nextAppearance;
    },
    showFailure: (reason) => update({ message: errorText(reason) }),
  };
}
