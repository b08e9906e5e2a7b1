import { useEffect, useState } from 'react';
import { getDesktopStatus } from '../api/commands';
import { errorText } from '../api/errorText';
import type { DesktopStatus } from '../api/types';
import { pasteKeyLabel } from '../app/platform';
import { ThemeToggle } from '../app/ThemeToggle';
import { isDarkTheme } from '../app/themes';
import { ThemeSelect } from './ThemeSelect';
import { ViewPlaceholder } from './ViewPlaceholder';
import type { DesktopViewProps } from './viewProps';

export function DesktopView({ theme, appearance, onChooseTheme, onToggleTheme }: DesktopViewProps) {
  const [status, setStatus] = useState<DesktopStatus | null>(null);
  const [message, setMessage] = useState('');

  useEffect(() => {
    let current = true;
    getDesktopStatus().then(
      (received) => current && setStatus(received),
      (reason: unknown) => current && setMessage(errorText(reason)),
    );
    return () => {
      current = false;
    };
  }, []);

  return (
    <ViewPlaceholder name="Workbench">
      <p role="status" className="qv-placeholder__status">
        {status ? `Host ${status.os} · ${status.version} · paste with ${pasteKeyLabel(status)}` : message}
      </p>
      {status && (
        <div className="qv-placeholder__tiles">
          <div className="kpi-tile">
            <span className="kpi-tile__val">{status.counters.totalSpansScrubbed}</span>
            <span className="kpi-tile__label">Spans scrubbed</span>
          </div>
          <div className="kpi-tile">
            <span className="kpi-tile__val">{status.counters.autoRehydratedCount}</span>
            <span className="kpi-tile__label">Restored</span>
          </div>
          <div className="kpi-tile">
            <span className="kpi-tile__val">{status.counters.failClosedBlocks}</span>
            <span className="kpi-tile__label">Blocked</span>
          </div>
        </div>
      )}
      <div className="qv-placeholder__controls">
        <ThemeSelect theme={theme} onChooseTheme={onChooseTheme} />
        <ThemeToggle
          className="btn btn--ghost"
          dark={isDarkTheme(theme, appearance)}
          onToggle={onToggleTheme}
        />
      </div>
    </ViewPlaceholder>
  );
}
