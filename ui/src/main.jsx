// The page's bootstrap: the text tables, the bridge, then the application
// root inside React's strict mode. The store starts with the stored active
// theme when the host handed it over, so the first frame already draws in
// it; the start-up load reads it again with the saved themes.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot.jsx';
import { createAppStore } from './app/store.js';
import { chooseBridge, installBridge, startTheme } from './bridge/index.js';
import { initialActiveTheme } from './features/theme/handlers.js';
import { initI18n } from './i18n/index.js';

initI18n();
installBridge(chooseBridge());

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <AppRoot store={createAppStore({ activeTheme: initialActiveTheme(startTheme()) })} />
  </StrictMode>,
);
