// The page-wide style sheet of a layout, following the active theme.
import { pageStyleSheet } from './styleSheet.js';

export function PageStyle({ theme }) {
  return <style>{pageStyleSheet(theme)}</style>;
}
