import { FlameIcon, RestoreArrowIcon } from '../../icons/icons';
import { shortcutGlyphs } from './desktopModel';
import type { LayoutProps } from './layoutProps';

export function VaultSection({ workbench }: LayoutProps) {
  const { state, ops } = workbench;
  const shredded = state.status?.vaultShredded ?? false;
  const glyphs = shortcutGlyphs(state.status);
  const restore = state.restoreResult;
  let shredLabel = 'Crypto-Shred RAM';
  if (shredded) shredLabel = 'Allocate Fresh Vault';
  else if (state.shredArmed) shredLabel = 'Confirm Crypto-Shred';

  return (
    <div className="qv-desktop-section qv-split">
      <section className="qv-desktop-card" aria-labelledby="qv-desktop-vault-title">
        <p className="eyebrow">EPHEMERAL RAM SESSION VAULT</p>
        <h2 id="qv-desktop-vault-title" className="qv-desktop-card__title">
          {shredded ? 'Vault Zeroized (HTTP 410 Gone)' : `${state.vault.length} Reversible Tokens Held in RAM Only`}
        </h2>
        <button
          type="button"
          className={state.shredArmed && !shredded ? 'btn btn--danger' : 'btn'}
          data-armed={state.shredArmed}
          onClick={() => void ops.shred()}
        >
          <FlameIcon size={15} />
          {shredLabel}
        </button>
        {state.vault.length === 0 ? (
          <p className="qv-desktop-empty-line">
            No tokens in RAM. Scrub text or press {glyphs.scrub} to populate reversible session tokens.
          </p>
        ) : (
          <ul className="qv-desktop-vault">
            {state.vault.map((item) => (
              <li key={item.placeholder} className="qv-desktop-vault__row">
                <span className="tape-chip">{item.placeholder}</span>
                <span className="qv-desktop-vault__preview">{item.maskedPreview}</span>
                <span className="qv-desktop-vault__count mono">
                  {item.kind} · {item.count}x
                </span>
              </li>
            ))}
          </ul>
        )}
      </section>

      <section className="qv-desktop-card" aria-labelledby="qv-desktop-restore-title">
        <p className="eyebrow">LINKCTX ANTI-EXFILTRATION REHYDRATOR</p>
        <div className="qv-desktop-card__head">
          <h2 id="qv-desktop-restore-title" className="qv-desktop-card__title">
            Restore AI Replies Safely
          </h2>
          <button
            type="button"
            className="btn btn--primary"
            aria-describedby={state.restoreError ? 'qv-desktop-restore-error' : undefined}
            onClick={() => void ops.rehydrateLocally()}
          >
            <RestoreArrowIcon size={15} />
            Rehydrate Locally
          </button>
        </div>
        <textarea
          className="raw-editor qv-desktop-reply"
          aria-label="AI reply containing placeholders"
          spellCheck={false}
          value={state.replyText}
          onChange={(event) => ops.set({ replyText: event.target.value })}
        />
        {state.restoreError && (
          <p id="qv-desktop-restore-error" className="qv-desktop-restore__error">
            {state.restoreError}
          </p>
        )}
        {restore && (
          <div className="qv-desktop-restore">
            <p className="qv-desktop-restore__line mono" data-refused={restore.refusedShredded}>
              {restore.refusedShredded
                ? 'REFUSED: Vault shredded (HTTP 410 Gone)'
                : `Restored ${restore.restoredCount} token(s) · Withheld ${restore.withheldInLinks} inside URLs/HTML tags`}
            </p>
            <pre className="qv-desktop-output">{restore.text}</pre>
          </div>
        )}
      </section>
    </div>
  );
}
