// A square button for an icon or a short label. It keeps no state: under
// the pointer it sets its own element's background directly. Disabling does
// not change its look (callers dim it themselves). The caller's handlers run
// after the button's own step; its style is applied last.
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';

export function iconButtonLook(theme, { active = false } = {}) {
  const t = drawingTheme(theme);
  return {
    width: 'clamp(30px, 5vw, 40px)',
    height: 40,
    padding: 0,
    border: solidLine(1, t.buttonBorder),
    borderRadius: t.borderRadius,
    fontSize: t.fontSize,
    fontFamily: t.fontFamily,
    cursor: 'pointer',
    display: 'inline-flex',
    alignItems: 'center',
    justifyContent: 'center',
    background: active ? t.activeBackground : t.buttonBackground,
    color: active ? t.textPrimary : t.buttonText,
  };
}

export function IconButton({
  theme,
  style,
  onMouseEnter,
  onMouseLeave,
  onMouseDown,
  onMouseUp,
  disabled = false,
  active = false,
  type = 'button',
  ...rest
}) {
  const t = drawingTheme(theme);
  const paint = (event, colour) => {
    if (disabled) return;
    // An unset colour clears the property, as the rest of the page does.
    event.currentTarget.style.background = colour ?? '';
  };
  const resting = active ? t.activeBackground : t.buttonBackground;
  return (
    <button
      {...rest}
      type={type}
      disabled={disabled}
      onMouseEnter={(event) => {
        paint(event, t.buttonHoverBackground);
        onMouseEnter?.(event);
      }}
      onMouseDown={(event) => {
        paint(event, t.buttonHoverBackground);
        onMouseDown?.(event);
      }}
      onMouseLeave={(event) => {
        paint(event, resting);
        onMouseLeave?.(event);
      }}
      onMouseUp={(event) => {
        paint(event, resting);
        onMouseUp?.(event);
      }}
      style={{ ...iconButtonLook(theme, { active }), ...style }}
    />
  );
}
