import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { runPageBookkeeping } from './app/bookkeeping';
import { Root } from './app/Root';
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

const mount = document.getElementById('root');
if (mount) {
  createRoot(mount).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}
