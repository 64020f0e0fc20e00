// The page's bootstrap: the text tables, the bridge, then the application
// root inside React's strict mode. The store starts with the stored active
// theme when the host handed it over, so the first frame already draws in
// it; the start-up load reads it again with the saved themes. The messages
// likely to be opened next are prepared ahead while the page is idle.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot.jsx';
import { createAppStore } from './app/store.js';
import { chooseBridge, installBridge, startTheme } from './bridge/index.js';
import { startPrepareAhead } from './features/mail/viewer/prepareAhead.js';
import { initialActiveTheme } from './features/theme/handlers.js';
import { initI18n } from './i18n/index.js';

initI18n();
installBridge(chooseBridge());

const store = createAppStore({ activeTheme: initialActiveTheme(startTheme()) });
startPrepareAhead(store);

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <AppRoot store={store} />
  </StrictMode>,
);
