import type { ToastNotificationPayload } from '../../api/types';
import { RestoreArrowIcon, ShieldAlertIcon, ShieldCheckIcon } from '../../icons/icons';
import { metaPill, placeholderSegments, showsPreview } from './toastModel';

function Glyph({ kind, small }: { kind: string; small: boolean }) {
  if (kind === 'blocked') return <ShieldAlertIcon size={small ? 16 : 18} />;
  if (kind === 'pii_restored') return <RestoreArrowIcon size={small ? 15 : 17} />;
  return <ShieldCheckIcon size={small ? 16 : 18} />;
}

interface ToastCardProps {
  alert: ToastNotificationPayload;
  onDismiss: () => void;
}

/** One alert card; a click anywhere on it dismisses it. Mount it keyed on the alert's id. */
export function ToastCard({ alert, onDismiss }: ToastCardProps) {
  const preview = alert.safePreview && showsPreview(alert.style) ? alert.safePreview : null;
  return (
    <button
      type="button"
      className={`qv-toast-card qv-toast-card--${alert.style}`}
      data-kind={alert.kind}
      title="Click to dismiss"
      onClick={onDismiss}
    >
      <span className="qv-toast-top">
        <span className="qv-toast-glyph">
          <Glyph kind={alert.kind} small={alert.style === 'small_banner'} />
        </span>
        <span className="qv-toast-body">
          <span className="qv-toast-title-row">
            <span className="qv-toast-title">{alert.title}</span>
            <span className="qv-toast-meta">
              {alert.appName !== '' && <span className="qv-toast-pill">{alert.appName}</span>}
              <span className="qv-toast-pill qv-toast-pill--meta">{metaPill(alert)}</span>
            </span>
          </span>
          <span className="qv-toast-sub">{alert.subtitle}</span>
        </span>
      </span>
      {preview && (
        <span className="qv-toast-preview">
          {placeholderSegments(preview).map((segment, index) =>
            segment.token ? (
              <mark key={index} className="qv-toast-token">
                {segment.text}
              </mark>
            ) : (
              <span key={index}>{segment.text}</span>
            ),
          )}
        </span>
      )}
      <span className="qv-toast-progress" aria-hidden="true">
        <span className="qv-toast-progress-bar" style={{ animationDuration: `${alert.durationMs}ms` }} />
      </span>
    </button>
  );
}

interface ToastAlertProps {
  alert: ToastNotificationPayload | null;
  onDismiss: () => void;
  /** The alert window's own page, where the host has already placed the window. */
  standalone?: boolean;
}

/**
 * The alert in its live region. Embedded in a page it sits where the alert's position says. The
 * region is there before the first alert, empty, since a region that appears together with its
 * text may not be announced.
 */
export function ToastAlert({ alert, onDismiss, standalone = false }: ToastAlertProps) {
  const placement = standalone ? 'standalone' : (alert?.position ?? 'center');
  return (
    <div className={`qv-toast-host qv-toast-host--${placement}`} role="status" aria-live="polite">
      {alert && <ToastCard key={alert.id} alert={alert} onDismiss={onDismiss} />}
    </div>
  );
}
