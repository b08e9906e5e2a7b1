import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { registerPreview } from './api/previewSeam';
import { runPageBookkeeping } from './app/bookkeeping';
import { Root } from './app/Root';
import { isHostPresent } from './bridge/host';
import { inPagePreview } from './preview';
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

const mount = document.getElementById('root');
if (mount) {
  createRoot(mount).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}
