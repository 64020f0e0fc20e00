// The narrow layout (windows below 768 px). For now an empty page in the
// active theme; it is drawn from the same state as the desktop frame.
import { useDrawingTheme } from '../app/useDrawingTheme.js';
import { PageStyle } from '../theme/PageStyle.jsx';

export function MobileShell() {
  const theme = useDrawingTheme();
  return (
    <div
      data-testid="mobile-shell"
      style={{ height: '100vh', fontFamily: theme.fontFamily, background: theme.bodyBackground }}
    >
      <PageStyle theme={theme} />
    </div>
  );
}
