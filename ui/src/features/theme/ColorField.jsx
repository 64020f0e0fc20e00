// One colour of the theme being edited: a picker, a hex box, an opacity box
// and a swatch. The controls are drawn with the active theme; only the
// swatch shows the edited colour. The opacity box's text and focus flag
// belong to the field and last across redraws of the rest of the page.
import { memo, useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../store/store.js';
import { useDrawingTheme } from '../../theme/useDrawingTheme.js';
import { drawingTheme, isDrawableColour } from '../../theme/drawingTheme.js';
import {
  pickedValue,
  readColour,
  settleOpacityText,
  swatchValue,
  typedHexValue,
  withOpacity,
} from './colour.js';
import { setDraftValue } from './handlers.js';

const MONOSPACE = "ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, 'Liberation Mono', 'Courier New', monospace";

// The fields' layout, sizes and fonts, the same in every theme: one style
// sheet for all of them (ColorFieldStyle, drawn once by the editor), so a
// field's own style holds only the active theme's colours and radius.
export const COLOUR_FIELD_CSS = [
  '.colour-field { display: flex; gap: 10px; align-items: flex-end; }',
  '.colour-field-main { flex: 1 1 auto; min-width: 0; display: flex; flex-direction: column; gap: 6px; }',
  '.colour-field-label { font-size: 13px; font-weight: 600; }',
  '.colour-field-controls { display: flex; gap: 8px; align-items: center; }',
  '.colour-field-picker { width: 34px; height: 28px; padding: 0; border: 1px solid; background: transparent; cursor: pointer; flex: 0 0 auto; }',
  `.colour-field-hex { flex: 1 1 auto; min-width: 0; height: 28px; padding: 0 8px; font-family: ${MONOSPACE}; font-size: 13px; border: 1px solid; }`,
  '.colour-field-opacity-label { font-size: 12px; flex: 0 0 auto; }',
  '.colour-field-opacity { width: 64px; height: 28px; padding: 0 6px; border: 1px solid; flex: 0 0 auto; }',
  '.colour-field-swatch { width: 28px; height: 28px; flex: 0 0 auto; border: 1px solid; }',
].join('\n');

export const ColorFieldStyle = () => <style>{COLOUR_FIELD_CSS}</style>;

// Redrawn only when its own colour or the active theme changes, not when
// the name or another colour of the draft does.
export const ColorField = memo(function ColorField({ label, colorKey, opacityLabel, section }) {
  const { t: text } = useTranslation();
  const store = useAppStore();
  const t = useDrawingTheme();
  const stored = useAppState((state) => state.themeDraft[colorKey]);
  // The draft's own colour as it may be drawn.
  const drawnStored = useAppState((state) => drawingTheme(state.themeDraft)[colorKey]);
  const { hex, opacity } = readColour(stored);
  const id = useId();
  // The refusal of the last Save or Apply when it names this field (a
  // colour shown in two groups is named in the first); the field then
  // takes the focus, in view.
  const refusal = useAppState((state) => {
    const named = state.themeRefusal;
    return named?.key === colorKey && named.section === section ? named : null;
  });
  const hexBox = useRef(null);
  useEffect(() => {
    if (refusal === null) return;
    hexBox.current?.focus();
    hexBox.current?.scrollIntoView({ block: 'nearest' });
  }, [refusal]);

  const [opacityText, setOpacityText] = useState('');
  const [opacityFocused, setOpacityFocused] = useState(false);
  // While the box has no focus its text follows the stored value.
  const shownOpacity = opacityFocused ? opacityText : String(opacity);

  // The hex box starts from the shown hex and is reset whenever it changes.
  const [hexText, setHexText] = useState(hex);
  const [hexSeen, setHexSeen] = useState(hex);
  if (hexSeen !== hex) {
    setHexSeen(hex);
    setHexText(hex);
  }

  const write = (value) => setDraftValue(store, colorKey, value);
  const swatch = swatchValue(stored, hex);
  // The swatch draws the stored colour as checked for drawing, or the hex.
  let swatchColour;
  if (swatch === stored) swatchColour = drawnStored;
  else if (isDrawableColour(hex)) swatchColour = hex;
  const edge = { borderColor: t.headerBorder };

  return (
    <div role="group" aria-label={label} data-colour-key={colorKey} className="colour-field">
      <div className="colour-field-main">
        <label htmlFor={`${id}-hex`} className="colour-field-label" style={{ color: t.textPrimary }}>
          {label}
        </label>
        <div className="colour-field-controls">
          <input
            type="color"
            aria-label={label}
            value={/^#[0-9a-f]{6}$/i.test(hex) ? hex.toLowerCase() : '#000000'}
            onChange={(event) => write(pickedValue(event.target.value, shownOpacity))}
            className="colour-field-picker"
            style={edge}
          />
          <input
            ref={hexBox}
            id={`${id}-hex`}
            type="text"
            aria-invalid={refusal !== null || undefined}
            aria-describedby={refusal !== null ? `${id}-refusal` : undefined}
            value={hexText}
            maxLength={9}
            placeholder="#000000"
            spellCheck={false}
            onChange={(event) => setHexText(event.target.value)}
            onBlur={() => write(typedHexValue(hexText, shownOpacity))}
            onKeyDown={(event) => {
              if (event.key === 'Enter') event.currentTarget.blur();
            }}
            className="colour-field-hex"
            style={{ ...edge, background: t.panelBackground, color: t.textPrimary, borderRadius: t.borderRadius }}
          />
          <label htmlFor={`${id}-opacity`} className="colour-field-opacity-label" style={{ color: t.textSecondary }}>
            {opacityLabel ?? text('settings.theme.opacity')}
          </label>
          <input
            id={`${id}-opacity`}
            type="number"
            min={0}
            max={100}
            value={shownOpacity}
            onFocus={() => {
              setOpacityFocused(true);
              setOpacityText(shownOpacity === '100' ? '' : shownOpacity);
            }}
            onChange={(event) => setOpacityText(event.target.value)}
            onBlur={() => {
              const settled = settleOpacityText(opacityText);
              setOpacityFocused(false);
              setOpacityText(String(settled));
              write(withOpacity(hex, settled));
            }}
            className="colour-field-opacity"
            style={{ ...edge, background: t.inputBackground, color: t.inputText, borderRadius: t.borderRadius }}
          />
        </div>
        {refusal !== null && (
          <div id={`${id}-refusal`} role="alert" style={{ color: t.dangerColor, fontSize: 12 }}>
            {text('settings.theme.invalid_colour', { field: `${text(refusal.section)} › ${text(refusal.label)}`, value: refusal.value })}
          </div>
        )}
      </div>
      <div
        data-testid="swatch"
        title={typeof stored === 'string' ? stored : String(stored ?? '')}
        className="colour-field-swatch"
        style={{ ...edge, background: swatchColour }}
      />
    </div>
  );
});
