// Shared looks of the narrow settings views.
import { solidLine } from '../../theme/drawingTheme.js';

export const cardLook = (th) => ({
  padding: 14,
  background: th.panelBackground,
  border: solidLine(1, th.panelBorder),
  borderRadius: th.borderRadius,
  marginBottom: 12,
  color: th.textSecondary,
});

export const formLabelLook = (th) => ({ display: 'block', fontSize: 13, color: th.textSecondary, marginBottom: 6 });

export const settingsInputLook = (th) => ({
  width: '100%',
  padding: '10px 12px',
  background: th.buttonBackground,
  color: th.buttonText,
  border: solidLine(1, th.buttonBorder),
  borderRadius: th.borderRadius,
  fontSize: 15,
});

export const viewLook = (th) => ({ padding: 16, color: th.textSecondary });

export const buttonColours = (th) => ({
  background: th.buttonBackground,
  color: th.buttonText,
  border: solidLine(1, th.buttonBorder),
  borderRadius: th.borderRadius,
});

// Result boxes: green for a success, red otherwise.
export const resultBoxColours = (success) =>
  success ? { background: '#d4edda', color: '#155724' } : { background: '#f8d7da', color: '#721c24' };

export const warningBoxLook = (th) => ({
  background: '#fff3cd',
  color: '#856404',
  fontSize: 13,
  padding: 10,
  borderRadius: th.borderRadius,
  marginBottom: 12,
});
