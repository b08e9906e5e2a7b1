import { isBlank } from './pureModel';
import type { PurePanelProps } from './pureProps';

export function VaultPanel({ workbench, adapters }: PurePanelProps) {
  const { status, vault, shredArmed, replyText, restoreResult, restoreError } = workbench.state;
  const shredded = !!status?.vaultShredded;
  const shredLabel = shredded ? 'Start fresh vault' : shredArmed ? 'Confirm Crypto-Shred' : 'Crypto-Shred';

  return (
    <section className="pure-sheet" aria-label="Vault">
      <div className="pure-section-head">
        <h2>{shredded ? 'Vault erased' : `Session tokens · ${vault.length}`}</h2>
        <div className="pure-actions">
          {shredArmed && (
            <button type="button" onClick={adapters.cancelShred}>
              Cancel
            </button>
          )}
          <button
            type="button"
            className={shredArmed ? 'pure-danger' : undefined}
            onClick={() => void adapters.act(adapters.shred)}
          >
            {shredLabel}
          </button>
        </div>
      </div>
      {shredArmed && (
        <p className="pure-alert" role="alert">
          Confirm to erase all session tokens, clipboard history and workspace text.
        </p>
      )}
      {vault.length === 0 ? (
        <p className="pure-empty">No private values are held in memory.</p>
      ) : (
        vault.map((item) => (
          <div key={item.placeholder} className="pure-row">
            <div>
              <strong>{item.placeholder}</strong>
              <p className="pure-muted">{item.maskedPreview}</p>
            </div>
            <span className="pure-metric">{`${item.kind} · ${item.count}×`}</span>
          </div>
        ))
      )}
      {!shredded && (
        <details>
          <summary>Restore a reply</summary>
          <label className="pure-muted" htmlFor="pure-reply">
            Reply with tokens
          </label>
          <textarea
            id="pure-reply"
            className="pure-editor"
            value={replyText}
            onChange={(event) => adapters.editReply(event.target.value)}
          />
          <div className="pure-actions">
            <button
              type="button"
              className="pure-primary"
              disabled={isBlank(replyText)}
              aria-describedby={restoreError ? 'pure-restore-error' : undefined}
              onClick={() => void adapters.act(() => workbench.ops.rehydrateLocally())}
            >
              Restore locally
            </button>
          </div>
          {restoreError && (
            <p id="pure-restore-error" className="pure-alert">
              {restoreError}
            </p>
          )}
          {restoreResult && (
            <>
              <p className="pure-muted">
                {`${restoreResult.restoredCount} restored · ${restoreResult.withheldInLinks} withheld in links`}
              </p>
              <p className="pure-wrap">{restoreResult.text}</p>
            </>
          )}
        </details>
      )}
    </section>
  );
}
