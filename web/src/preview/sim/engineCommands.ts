// The local engines: a browser runs none, so starting one reports why.

import type { LocalEnginesOverview } from '../../api/types';
import type { CommandTable, SimContext } from './simContext';

type EngineCommands = Pick<
  CommandTable,
  | 'probe_tier_engines'
  | 'get_local_engines_status'
  | 'install_and_start_engine'
  | 'start_local_engine'
  | 'stop_local_engine'
  | 'uninstall_local_engine'
>;

export function engineCommands(ctx: SimContext): EngineCommands {
  const { state, engines, tierStatus } = ctx;

  const failEngine = (engineId: unknown): LocalEnginesOverview => {
    const key = engineId === 'gliner2' ? 'gliner2' : engineId === 'lfm3_mlx' ? 'lfm3Mlx' : 'ollamaLfm3';
    state.engines[key] = {
      ...state.engines[key],
      phase: 'error',
      progressPct: 0,
      message: 'Install Quivra.app (native macOS DMG) to download and run local weights on 127.0.0.1',
      lastError: 'Browser preview cannot spawn local Python/MLX processes.',
    };
    return engines();
  };

  return {
    probe_tier_engines: () => tierStatus(),
    get_local_engines_status: () => engines(),
    install_and_start_engine: (args) => failEngine(args.engineId),
    start_local_engine: (args) => failEngine(args.engineId),
    stop_local_engine: () => engines(),
    uninstall_local_engine: () => engines(),
  };
}
