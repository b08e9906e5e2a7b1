import { CheckIcon, ShieldAlertIcon } from '../../icons/icons';

export interface StatusLine {
  text: string;
  error: boolean;
}

export function HudStatus({ status }: { status: StatusLine | null }) {
  return (
    // Kept while empty: a live region that appears with its text may not be announced.
    <p className="qv-hud-status" data-error={status?.error} role="status">
      {status && (status.error ? <ShieldAlertIcon size={13} /> : <CheckIcon size={13} />)}
      {status && <span className="qv-hud-status__text">{status.text}</span>}
    </p>
  );
}
