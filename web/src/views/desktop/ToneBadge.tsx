import type { ReactNode } from 'react';
import type { Tone } from './desktopModel';

interface ToneBadgeProps {
  tone: Tone;
  children: ReactNode;
  title?: string;
}

/** A small upper-case badge in one of the layout's colour roles. */
export function ToneBadge({ tone, children, title }: ToneBadgeProps) {
  return (
    <span className="qv-desktop-badge" data-tone={tone} title={title}>
      {children}
    </span>
  );
}
