import { IconFrame, type IconProps } from './Icon';

const SHIELD = 'M12 3l7 3v5c0 4.97-3.05 8.77-7 10-3.95-1.23-7-5.03-7-10V6l7-3z';

export function BrandShieldIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={16} {...props}>
      <path d={SHIELD} />
      <path d="M9 12h6" />
    </IconFrame>
  );
}

export function ShieldCheckIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={16} {...props}>
      <path d={SHIELD} />
      <path d="M9 12.2l2.1 2.1L15.2 10" />
    </IconFrame>
  );
}

export function ShieldAlertIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={16} {...props}>
      <path d={SHIELD} />
      <path d="M12 8.5v3.8" />
      <path d="M12 15.6h.01" />
    </IconFrame>
  );
}

export function SunIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <circle cx="12" cy="12" r="3.8" />
      <path d="M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4" />
    </IconFrame>
  );
}

export function MoonIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <path d="M20 14.6A8.2 8.2 0 0 1 9.4 4a8.2 8.2 0 1 0 10.6 10.6z" />
    </IconFrame>
  );
}

export function CopyIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <rect x="9" y="9" width="11.5" height="11.5" rx="2.2" />
      <path d="M15 9V5.7A2.2 2.2 0 0 0 12.8 3.5H5.7A2.2 2.2 0 0 0 3.5 5.7v7.1A2.2 2.2 0 0 0 5.7 15H9" />
    </IconFrame>
  );
}

export function CheckIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <path d="M5 12.6l4.4 4.4L19 7.4" />
    </IconFrame>
  );
}

const EYE = 'M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12z';

export function EyeIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <path d={EYE} />
      <circle cx="12" cy="12" r="2.8" />
    </IconFrame>
  );
}

export function EyeOffIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <path d={EYE} />
      <circle cx="12" cy="12" r="2.8" />
      <path d="M4 4l16 16" />
    </IconFrame>
  );
}

export function FlameIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <path d="M12 21c-3.8 0-6.4-2.6-6.4-6.1 0-3.4 2.5-5.3 3.9-7.7.6 1.6 1.6 2.7 2.8 3.2.3-3.3 1.4-5.8 2.9-7.4.7 3.3 3.4 5.6 3.4 10.1 0 4.5-2.6 7.9-6.6 7.9z" />
    </IconFrame>
  );
}

export function RestoreArrowIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <path d="M4.2 13a8 8 0 1 0 2.3-6.1L4 9.3" />
      <path d="M4 4.5v4.8h4.8" />
    </IconFrame>
  );
}

export function ArrowOutIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={14} {...props}>
      <path d="M7 17L17 7" />
      <path d="M9 7h8v8" />
    </IconFrame>
  );
}

export function LayersIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <path d="M12 2.8l9 4.6-9 4.6-9-4.6 9-4.6z" />
      <path d="M3 12l9 4.6 9-4.6" />
      <path d="M3 16.4l9 4.6 9-4.6" />
    </IconFrame>
  );
}

export function TerminalIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={15} {...props}>
      <path d="M5 7l5 5-5 5" />
      <path d="M12.5 18H19" />
    </IconFrame>
  );
}

export function CommandKeyIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={14} {...props}>
      <path d="M15 6v12a3 3 0 1 0 3-3H6a3 3 0 1 0 3 3V6a3 3 0 1 0-3 3h12a3 3 0 1 0-3-3z" />
    </IconFrame>
  );
}

export function LockIcon(props: IconProps) {
  return (
    <IconFrame defaultSize={14} {...props}>
      <rect x="5" y="10.5" width="14" height="10.5" rx="2.2" />
      <path d="M8 10.5V7.5a4 4 0 0 1 8 0v3" />
    </IconFrame>
  );
}
