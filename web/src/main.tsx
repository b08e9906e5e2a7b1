import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { registerPreview } from './api/previewSeam';
import { runPageBookkeeping } from './app/bookkeeping';
import { Root } from './app/Root';
import { isHostPresent } from './bridge/host';
import { inPagePreview } from './preview';
import { resolveRoute } from './shared/router';
import './styles/tokens.css';
import './styles/base.css';
import './styles/shared.css';
import './styles/desktop.css';
import './styles/pure.css';
import './styles/hud.css';
import './styles/toast.css';
import './styles/pages.css';
import './styles/motion.css';

runPageBookkeeping();
// The desktop shell places its host before any script runs; an ordinary browser gets the preview.
if (!isHostPresent()) registerPreview(inPagePreview);
// The alert page starts while its window is already up: it is transparent before it first draws,
// since the view marks it only once mounted.
if (resolveRoute(window.location, isHostPresent()).view === 'toast') {
  document.documentElement.setAttribute('data-toast-window', 'true');
}

const mount = document.getElementById('root');
if (mount) {
  createRoot(mount).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}
