// The session vault: its masked list, the shred and a fresh vault after it.

import type { VaultItemMeta } from '../../api/types';
import { maskedPreview } from './previewState';
import type { CommandTable, SimContext } from './simContext';

type VaultCommands = Pick<CommandTable, 'list_vault_metadata' | 'shred_vault' | 'reset_vault'>;

export function vaultCommands(ctx: SimContext): VaultCommands {
  const { state, publish, status } = ctx;
  return {
    list_vault_metadata: () =>
      state.shredded
        ? []
        : state.vault.map<VaultItemMeta>((item) => ({
            placeholder: item.placeholder,
            kind: item.kind,
            count: item.count,
            maskedPreview: maskedPreview(item.value),
          })),
    shred_vault: () => {
      state.shredded = true;
      state.vault = [];
      state.history = [];
      state.statusSentence = 'RAM SessionVault & Clipboard History cryptographically zeroized (HTTP 410 Gone)';
      publish(state.statusSentence);
      return status();
    },
    reset_vault: () => {
      state.shredded = false;
      state.vault = [];
      state.statusSentence = 'Fresh ephemeral in-RAM SessionVault allocated';
      return status();
    },
  };
}
