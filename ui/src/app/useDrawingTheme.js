// The active theme as it is drawn (checked by drawingTheme).
import { drawingTheme } from '../theme/drawingTheme.js';
import { useAppState } from './store.js';

export const useDrawingTheme = () => drawingTheme(useAppState((state) => state.activeTheme));
