// The page's bootstrap: the text tables, the bridge, then the application
// root inside React's strict mode. The store starts with the stored active
// theme when the host handed it over, so the first frame already draws in
// it; the start-up load reads it again with the saved themes. Inside the
// desktop host the first render waits for the host's start rows (one answer
// the host has ready by then), so the first frame also shows the inbox the
// store holds; the start-up loads then run as without them. The messages
// likely to be opened next are prepared ahead while the page is idle.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot.jsx';
import { showStartRows } from './app/startRows.js';
import { createAppStore } from './app/store.js';
import { chooseBridge, installBridge, startRows, startTheme } from './bridge/index.js';
import { startPrepareAhead } from './features/mail/viewer/prepareAhead.js';
import { initialActiveTheme } from './features/theme/handlers.js';
import { initI18n } from './i18n/index.js';

initI18n();
installBridge(chooseBridge());

function render(rows) {
  const store = createAppStore({ activeTheme: initialActiveTheme(startTheme()) });
  showStartRows(store, rows);
  startPrepareAhead(store);
  createRoot(document.getElementById('root')).render(
    <StrictMode>
      <AppRoot store={store} />
    </StrictMode>,
  );
}

// The host answers at once; should its answer not come, the page starts
// without the rows rather than not at all.
const START_ROWS_PATIENCE_MS = 1000;

const rows = startRows();
if (rows) {
  let rendered = false;
  const renderOnce = (value) => {
    if (rendered) return;
    rendered = true;
    clearTimeout(fallback);
    render(value);
  };
  const fallback = setTimeout(() => renderOnce(null), START_ROWS_PATIENCE_MS);
  rows.then(renderOnce, () => renderOnce(null));
} else {
  render(null);
}
