import { ShieldCheckIcon } from '../../icons/icons';

interface HudFooterProps {
  pure: boolean;
  pinKey: string;
}

export function HudFooter({ pure, pinKey }: HudFooterProps) {
  return (
    <footer className="qv-hud-footer">
      <span className="qv-hud-keys">
        <kbd className="kbd">↑↓</kbd> Move <kbd className="kbd">↩</kbd> Smart Paste <kbd className="kbd">⇧↩</kbd>
        {pure ? ' Clipboard copy' : ' Safe Twin'} <kbd className="kbd">{pinKey}</kbd>{' '}
        Pin
      </span>
      <span className="qv-hud-footer__ram">
        <ShieldCheckIcon size={12} />
        {pure ? 'Session memory' : 'RAM Only · 0 B Egress'}
      </span>
    </footer>
  );
}
