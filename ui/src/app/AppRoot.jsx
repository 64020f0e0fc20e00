// The application root: the desktop frame or, below 768 px, the narrow
// layout, both drawn from the same store, so a change of layout keeps the
// state.
import { useComposeEffects } from '../features/compose/effects.js';
import { useMailboxEffects } from '../features/mail/mailbox/effects.js';
import { MobileLayout } from '../narrow/MobileLayout.jsx';
import { PageFrame } from '../frame/PageFrame.jsx';
import { PageDialogs } from '../dialogs/PageDialogs.jsx';
import { useDrawingTheme } from '../theme/useDrawingTheme.js';
import {
  useAccountMenuClosing,
  useDeviceClass,
  useDocumentBackground,
  useSettingsTabReset,
  useSplitterListeners,
  useStartup,
} from './rootEffects.js';
import { StoreProvider, useAppState, useAppStore } from '../store/store.js';

function Root() {
  const store = useAppStore();
  const deviceClass = useAppState((state) => state.deviceClass);
  useDeviceClass(store);
  useDocumentBackground();
  useSettingsTabReset(store);
  useSplitterListeners(store);
  useAccountMenuClosing(store);
  useStartup(store);
  useMailboxEffects(store);
  useComposeEffects(store);
  const theme = useDrawingTheme();
  // The page's own confirmations and notices lie above both layouts.
  return (
    <>
      {deviceClass === 'mobile' ? <MobileLayout /> : <PageFrame />}
      <PageDialogs theme={theme} />
    </>
  );
}

export function AppRoot({ store }) {
  return (
    <StoreProvider store={store}>
      <Root />
    </StoreProvider>
  );
}
