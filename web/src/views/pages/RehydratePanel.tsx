// The reply of the current sample, tokens only, beside its local rehydration with the vault of
// the current scrub; plus the three-stage shred and the vault ledger.

import type { ReactNode } from 'react';
import { rehydratePreview } from '../../preview/rehydrator';
import type { PreviewVaultItem, RehydrationSegment } from '../../preview/types';

export type ShredStage = 'armed' | 'confirm' | 'shredded';

export function RehydratedText({ segments }: { segments: readonly RehydrationSegment[] }) {
  const parts: ReactNode[] = segments.map((segment, index) => {
    if (segment.status === 'restored') return <mark key={index} className="studio-restored">{segment.text}</mark>;
    if (segment.status === 'withheld_linkctx') return <span key={index} className="tape-chip tape-chip--danger" title="Withheld: inside a link">{segment.text}</span>;
    if (segment.status === 'generalised') return <span key={index} className="tape-chip tape-chip--generalised">{segment.text}</span>;
    return segment.text;
  });
  return <div className="mono studio-reply">{parts}</div>;
}

export function rehydrateReply(reply: string, vault: readonly PreviewVaultItem[], on: boolean) {
  if (!on) return { segments: [{ text: reply, status: 'plain' as const }], restoredCount: 0, withheldCount: 0 };
  return rehydratePreview(reply, vault);
}

export function ShredControl({
  stage,
  keys,
  onStage,
  onMessage,
  labels = { done: 'Vault Shredded · Re-allocate' },
}: {
  stage: ShredStage;
  keys: number;
  onStage: (stage: ShredStage) => void;
  onMessage: (text: string) => void;
  labels?: { done: string };
}) {
  if (stage === 'armed') {
    return (
      <button type="button" className="btn" onClick={() => onStage('confirm')}>
        Stage 1: Arm Crypto-Shred ({keys})
      </button>
    );
  }
  if (stage === 'confirm') {
    return (
      <div className="studio-row">
        <button
          type="button"
          className="btn btn--danger"
          onClick={() => {
            onStage('shredded');
            onMessage('SessionVault zeroized (crypto_shred · HTTP 410 Gone)');
          }}
        >
          Stage 2: Zeroize {keys} Keys
        </button>
        <button type="button" className="btn btn--ghost" onClick={() => onStage('armed')}>
          Cancel
        </button>
      </div>
    );
  }
  return (
    <button
      type="button"
      className="btn"
      onClick={() => {
        onStage('armed');
        onMessage('Fresh in-RAM SessionVault allocated');
      }}
    >
      {labels.done}
    </button>
  );
}

export function VaultLedger({ vault }: { vault: readonly PreviewVaultItem[] }) {
  if (vault.length === 0) return <p className="studio-muted">No reversible entities detected in the current buffer.</p>;
  return (
    <table className="studio-ledger">
      <thead>
        <tr>
          <th scope="col">Token</th>
          <th scope="col">Canonical value</th>
          <th scope="col">Coreference</th>
          <th scope="col">Engine rule</th>
        </tr>
      </thead>
      <tbody>
        {vault.map((item) => (
          <tr key={item.placeholder}>
            <td className="mono">{item.placeholder}</td>
            <td className="mono">{item.value}</td>
            <td className="mono">{item.corefGroup ?? '—'}</td>
            <td>{item.validator}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
