import type { ReactNode } from 'react';

export interface IconProps {
  size?: number;
  className?: string;
}

interface IconFrameProps extends IconProps {
  defaultSize: number;
  children: ReactNode;
}

// Line icons: 24-unit box, no fill, current text colour, invisible to assistive technology.
export function IconFrame({ size, className, defaultSize, children }: IconFrameProps) {
  const side = size ?? defaultSize;
  return (
    <svg
      width={side}
      height={side}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      className={className}
    >
      {children}
    </svg>
  );
}
