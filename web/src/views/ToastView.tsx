import { useLayoutEffect } from 'react';
import { ShieldCheckIcon } from '../icons/icons';

// The alert window paints nothing but its card.
export function ToastView() {
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-toast-window', 'true');
    return () => root.removeAttribute('data-toast-window');
  }, []);
  return (
    <div className="qv-placeholder-toast" role="status">
      <ShieldCheckIcon size={20} />
      <span>Quivra alert</span>
    </div>
  );
}
