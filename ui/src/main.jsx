// The page's bootstrap: the text tables, the bridge, then the application
// root inside React's strict mode.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot.jsx';
import { createAppStore } from './app/store.js';
import { chooseBridge, installBridge } from './bridge/index.js';
import { initI18n } from './i18n/index.js';

initI18n();
installBridge(chooseBridge());

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <AppRoot store={createAppStore()} />
  </StrictMode>,
);
