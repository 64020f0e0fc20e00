// A text button in the primary colours. It keeps its own hovered and
// pressed flags; the caller's pointer handlers run after the button's own
// step with the same event, also while it is disabled. The caller's style
// is applied last and wins.
import { useState } from 'react';
import { readableOn } from '../theme/contrast.js';
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';

export function primaryButtonLook(theme, { active = false, hovered = false, pressed = false, disabled = false } = {}) {
  const t = drawingTheme(theme);
  let background = t.primaryButtonBackground;
  let color = t.primaryButtonText;
  if (active) {
    background = t.activeBackground;
    // The active background is a light tint in light themes, where the
    // primary text would vanish on it: the main text colour is used then.
    color = readableOn(background, t.primaryButtonText, t.textPrimary);
  } else if (hovered || pressed) background = t.primaryButtonHover;
  return {
    minWidth: 'clamp(100px, 18vw, 140px)',
    height: 40,
    padding: '0 10px',
    border: solidLine(1, t.buttonBorder),
    borderRadius: t.borderRadius,
    fontSize: t.fontSize,
    fontFamily: t.fontFamily,
    fontWeight: 600,
    color,
    background,
    cursor: disabled ? 'not-allowed' : 'pointer',
    opacity: disabled ? 0.6 : 1,
  };
}

export function PrimaryButton({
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
  const [hovered, setHovered] = useState(false);
  const [pressed, setPressed] = useState(false);
  return (
    <button
      {...rest}
      type={type}
      disabled={disabled}
      onMouseEnter={(event) => {
        if (!disabled) setHovered(true);
        onMouseEnter?.(event);
      }}
      onMouseLeave={(event) => {
        setHovered(false);
        setPressed(false);
        onMouseLeave?.(event);
      }}
      onMouseDown={(event) => {
        if (!disabled) setPressed(true);
        onMouseDown?.(event);
      }}
      onMouseUp={(event) => {
        setPressed(false);
        onMouseUp?.(event);
      }}
      style={{ ...primaryButtonLook(theme, { active, hovered, pressed, disabled }), ...style }}
    />
  );
}
