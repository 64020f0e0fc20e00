// One colour of the theme being edited: a picker, a hex box, an opacity box
// and a swatch. The controls are drawn with the active theme; only the
// swatch shows the edited colour. The opacity box's text and focus flag
// belong to the field and last across redraws of the rest of the page.
import { memo, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../app/store.js';
import { useDrawingTheme } from '../../app/useDrawingTheme.js';
import { drawingTheme, isDrawableColour, solidLine } from '../../theme/drawingTheme.js';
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

// Redrawn only when its own colour or the active theme changes, not when
// the name or another colour of the draft does.
export const ColorField = memo(function ColorField({ label, colorKey }) {
  const { t: text } = useTranslation();
  const store = useAppStore();
  const t = useDrawingTheme();
  const stored = useAppState((state) => state.themeDraft[colorKey]);
  // The draft's own colour as it may be drawn.
  const drawnStored = useAppState((state) => drawingTheme(state.themeDraft)[colorKey]);
  const { hex, opacity } = readColour(stored);
  const id = useId();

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
  const line = solidLine(1, t.headerBorder);

  return (
    <div role="group" aria-label={label} data-colour-key={colorKey} style={{ display: 'flex', gap: 10, alignItems: 'flex-end' }}>
      <div style={{ flex: '1 1 auto', minWidth: 0, display: 'flex', flexDirection: 'column', gap: 6 }}>
        <label htmlFor={`${id}-hex`} style={{ fontSize: 13, fontWeight: 600, color: t.textPrimary }}>
          {label}
        </label>
        <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
          <input
            type="color"
            aria-label={label}
            value={/^#[0-9a-f]{6}$/i.test(hex) ? hex.toLowerCase() : '#000000'}
            onChange={(event) => write(pickedValue(event.target.value, shownOpacity))}
            style={{ width: 34, height: 28, padding: 0, border: line, background: 'transparent', cursor: 'pointer', flex: '0 0 auto' }}
          />
          <input
            id={`${id}-hex`}
            type="text"
            value={hexText}
            maxLength={9}
            placeholder="#000000"
            spellCheck={false}
            onChange={(event) => setHexText(event.target.value)}
            onBlur={() => write(typedHexValue(hexText, shownOpacity))}
            onKeyDown={(event) => {
              if (event.key === 'Enter') event.currentTarget.blur();
            }}
            style={{
              flex: '1 1 auto',
              minWidth: 0,
              height: 28,
              padding: '0 8px',
              fontFamily: MONOSPACE,
              fontSize: 13,
              background: t.panelBackground,
              color: t.textPrimary,
              border: line,
              borderRadius: t.borderRadius,
            }}
          />
          <label htmlFor={`${id}-opacity`} style={{ fontSize: 12, color: t.textSecondary, flex: '0 0 auto' }}>
            {text('settings.theme.opacity')}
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
            style={{
              width: 64,
              height: 28,
              padding: '0 6px',
              background: t.inputBackground,
              color: t.inputText,
              border: line,
              borderRadius: t.borderRadius,
              flex: '0 0 auto',
            }}
          />
        </div>
      </div>
      <div
        data-testid="swatch"
        title={typeof stored === 'string' ? stored : String(stored ?? '')}
        style={{ width: 28, height: 28, flex: '0 0 auto', border: line, background: swatchColour }}
      />
    </div>
  );
});
