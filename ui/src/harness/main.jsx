// The component harness: mounts the application root, the desktop frame or
// one component with given props, state and theme, for the browser tests.
// Commands go to the stand-in host when the test installed one, else to an
// in-memory bridge that answers none.
//   window.__harness.mount({ component, props, state })
//   window.__harness.setState(patch)
//   window.__harness.setLanguage(lang)   the texts' language ('en', 'es')
//   window.__harness.presets.light / .dark
import { createRoot } from 'react-dom/client';
import { AppRoot } from '../app/AppRoot.jsx';
import { PageDialogs } from '../dialogs/PageDialogs.jsx';
import { createAppStore } from '../app/store.js';
import { StoreProvider } from '../store/store.js';
import { installBridge } from '../bridge/index.js';
import { createDesktopBridge } from '../bridge/desktop.js';
import { createMockBridge } from '../bridge/mock.js';
import i18n, { initI18n } from '../i18n/index.js';
import { darkThemeDefaults, lightThemeDefaults } from '../theme/theme.js';

// Each area lists the components it offers in its own file under
// components/ (a default export: name → component).
const COMPONENTS = Object.assign(
  {},
  ...Object.values(import.meta.glob('./components/*.js', { eager: true })).map((module) => module.default),
);

initI18n();
installBridge(window.__vantaroHost ? createDesktopBridge(window.__vantaroHost) : createMockBridge());

const root = createRoot(document.getElementById('root'));
let store = null;

window.__harness = {
  mount({ component = 'AppRoot', props = {}, state = {} } = {}) {
    store = createAppStore(state);
    if (component === 'AppRoot') {
      root.render(<AppRoot store={store} />);
      return;
    }
    const Component = COMPONENTS[component];
    if (!Component) throw new Error(`no component ${component} in the harness`);
    const theme = props.theme ?? store.get().activeTheme;
    root.render(
      <StoreProvider store={store}>
        <Component {...props} theme={theme} />
        <PageDialogs theme={theme} />
      </StoreProvider>,
    );
  },
  setState(patch) {
    store.set(patch);
  },
  state: () => store.get(),
  setLanguage: (lang) => i18n.changeLanguage(lang),
  presets: { light: lightThemeDefaults, dark: darkThemeDefaults },
};
