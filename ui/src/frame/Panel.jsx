// A pane of the frame: the panel look with an optional header row.
import { panelHeaderStyle, panelStyle, panelTitleStyle } from '../controls/panelLooks.js';

export function Panel({ theme, title, children, testId }) {
  return (
    <section data-testid={testId} style={panelStyle(theme)}>
      {title !== undefined && (
        <div style={panelHeaderStyle(theme)}>
          <div style={panelTitleStyle}>{title}</div>
        </div>
      )}
      {children}
    </section>
  );
}
