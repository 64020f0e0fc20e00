// The More menu of the toolbar: the flag changes of the ticked messages and
// mark-all-as-read. Its first entry is a disabled placeholder to which it
// returns after every choice.
import { useTranslation } from 'react-i18next';
import { useAppStore } from '../../../store/store.js';
import { drawingTheme, solidLine } from '../../../theme/drawingTheme.js';
import { applyFlagAction, markAllRead } from './index.js';
import { DISABLED_OPACITY, disabledLook } from './looks.js';

const ENTRIES = [
  ['mark_new', 'actions.mark_as_new', (store) => applyFlagAction(store, 'mark_unread')],
  ['mark_read', 'actions.mark_as_read', (store) => applyFlagAction(store, 'mark_read')],
  ['flag', 'actions.flag', (store) => applyFlagAction(store, 'flag')],
  ['unflag', 'actions.unflag', (store) => applyFlagAction(store, 'unflag')],
  ['mark_all_read', 'actions.mark_all_as_read', (store) => markAllRead(store)],
];

export function MoreActionsMenu({ theme, disabled }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  return (
    <span style={{ position: 'relative', display: 'inline-flex' }}>
      <select
        title=""
        aria-label={t('actions.more')}
        data-own-arrow
        disabled={disabled}
        // Always shows the placeholder: a choice acts and the menu returns.
        value=""
        onChange={(event) => {
          const entry = ENTRIES.find(([value]) => value === event.target.value);
          entry?.[2](store);
        }}
        style={{
          height: 40,
          minWidth: 'clamp(50px, 14vw, 70px)',
          paddingRight: 20,
          paddingLeft: 10,
          background: th.buttonBackground,
          color: th.buttonText,
          fontFamily: th.fontFamily,
          fontSize: th.fontSize,
          borderRadius: th.borderRadius,
          border: solidLine(1, th.buttonBorder),
          appearance: 'none',
          WebkitAppearance: 'none',
          cursor: 'pointer',
          ...disabledLook(disabled),
        }}
      >
        <option value="" disabled>
          {t('actions.more')}
        </option>
        {ENTRIES.map(([value, labelKey]) => (
          <option key={value} value={value}>
            {t(labelKey)}
          </option>
        ))}
      </select>
      {/* The menu's arrow, in place of the native one. */}
      <span
        aria-hidden="true"
        style={{
          position: 'absolute',
          right: 12,
          top: '50%',
          transform: 'translateY(-50%)',
          width: 0,
          height: 0,
          borderLeft: '6px solid transparent',
          borderRight: '6px solid transparent',
          borderTop: th.textSecondary === undefined ? undefined : `6px solid ${th.textSecondary}`,
          pointerEvents: 'none',
          opacity: disabled ? DISABLED_OPACITY : 1,
        }}
      />
    </span>
  );
}
