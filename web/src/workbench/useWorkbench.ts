import { useEffect, useState } from 'react';
import { isHostPresent } from '../bridge/host';
import type { Appearance, ThemeId } from '../shared/themes';
import { createWorkbenchCore, type WorkbenchCore } from './workbenchCore';
import { initialWorkbenchState, type WorkbenchState } from './workbenchState';

export interface Workbench {
  state: WorkbenchState;
  ops: WorkbenchCore;
  hostPresent: boolean;
}

/**
 * The main window's state and operations for the lifetime of the view. Either layout renders
 * `state` and calls `ops`; switching layouts keeps both.
 */
export function useWorkbench(theme: ThemeId, appearance: Appearance): Workbench {
  const [hostPresent] = useState(isHostPresent);
  const [state, setState] = useState(() => initialWorkbenchState(hostPresent));
  const [ops] = useState(() => createWorkbenchCore(state, setState, theme));

  useEffect(() => ops.setTheme(theme, appearance), [ops, theme, appearance]);
  useEffect(() => ops.mount(), [ops]);

  return { state, ops, hostPresent };
}
