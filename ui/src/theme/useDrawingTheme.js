// The active theme as it is drawn (checked by drawingTheme).
import { drawingTheme } from './drawingTheme.js';
import { useAppState } from '../store/store.js';

export const useDrawingTheme = () => drawingTheme(useAppState((state) => state.activeTheme));
