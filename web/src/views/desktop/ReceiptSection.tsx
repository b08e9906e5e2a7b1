import { ArrowOutIcon } from '../../icons/icons';
import { KpiTiles } from '../../shared/KpiTiles';
import type { LayoutProps } from './layoutProps';

export function ReceiptSection({ workbench }: LayoutProps) {
  const { state, ops, hostPresent } = workbench;
  const counters = state.status?.counters;
  const tiles = [
    { label: 'Total Scrubbed', value: counters?.totalSpansScrubbed ?? 0 },
    { label: 'Auto-Rehydrated', value: counters?.autoRehydratedCount ?? 0 },
    { label: 'Fail-Closed Blocks', value: counters?.failClosedBlocks ?? 0 },
    { label: 'Outbound Bytes', value: '0 B' },
  ];

  return (
    <div className="qv-desktop-section qv-split">
      <section className="qv-desktop-card" aria-labelledby="qv-desktop-egress-title">
        <p className="eyebrow">LOCAL ZERO-PII EXPOSURE COUNTERS</p>
        <h2 id="qv-desktop-egress-title" className="qv-desktop-card__title">
          Provable Zero-Egress Guarantee
        </h2>
        {hostPresent ? (
          <p className="qv-desktop-paragraph">
            Quivra Desktop runs <code>quivra-core</code> inside the application binary with zero cloud endpoints,
            zero telemetry, and OS clipboard history exclusion (<code>CurrentHostOnly</code> on macOS;{' '}
            <code>CanUploadToCloudClipboard = 0</code> on Windows).
          </p>
        ) : (
          <p className="qv-desktop-paragraph">
            This browser preview runs every command in the page&apos;s own memory with a reduced in-page detection
            engine; nothing is sent anywhere and a reload forgets everything. The desktop application runs the
            full local engine.
          </p>
        )}
        <KpiTiles className="qv-desktop-tiles qv-desktop-tiles--two" tiles={tiles} />
      </section>

      <section className="qv-desktop-card" aria-labelledby="qv-desktop-receipt-title">
        <div className="qv-desktop-card__head">
          <h2 id="qv-desktop-receipt-title" className="eyebrow">
            PARTNER / CISO EXPOSURE RECEIPT
          </h2>
          <div className="qv-desktop-actions">
            <button type="button" className="btn" onClick={() => void ops.generateReceipt()}>
              Refresh Receipt
            </button>
            <button
              type="button"
              className="btn btn--primary"
              disabled={state.receipt === ''}
              onClick={() => void ops.exportReceipt()}
            >
              <ArrowOutIcon size={14} />
              {state.copiedKey === 'receipt-copy' ? 'Copied' : 'Export .md'}
            </button>
          </div>
        </div>
        {state.receipt === '' ? (
          <p className="qv-desktop-empty-line">
            Click &quot;Refresh Receipt&quot; to generate your local zero-PII Swiss compliance dossier.
          </p>
        ) : (
          // The receipt scrolls, so it takes the focus and the keys can scroll it.
          <pre
            className="qv-desktop-output qv-desktop-receipt"
            tabIndex={0}
            role="region"
            aria-label="Zero-egress receipt"
          >
            {state.receipt}
          </pre>
        )}
      </section>
    </div>
  );
}
