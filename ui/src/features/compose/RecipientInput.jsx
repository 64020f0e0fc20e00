// Address fields with suggestions from the address book: the list under
// the input offers the contacts matching the token after the last comma;
// a mouse-down on a row (or Enter on the highlighted one) chooses it. The
// list closes 150 ms after the input loses the focus, so that a press on a
// row still lands; arrows move the highlight and Escape closes the list.
// The list takes its room in the form, moving the fields below it down,
// so it never lies over the next field: a click aimed at Cc reaches Cc.
import { useEffect, useId, useRef, useState } from 'react';
import { drawingTheme, solidLine } from '../../theme/drawingTheme.js';
import { applySuggestion, contactSuggestions } from './suggestions.js';
import { isEscapeKey } from '../../controls/dialogFocus.js';

export const SUGGESTIONS_CLOSE_DELAY_MS = 150;

function useSuggestions({ value, onChange, contacts, trailing }) {
  const [items, setItems] = useState([]);
  const [highlighted, setHighlighted] = useState(-1);
  const closeTimer = useRef(null);
  useEffect(() => () => clearTimeout(closeTimer.current), []);
  const close = () => {
    setItems([]);
    setHighlighted(-1);
  };
  const choose = (item) => {
    onChange(applySuggestion(value, item, trailing));
    close();
  };
  return {
    items,
    highlighted,
    choose,
    onInputChange(event) {
      const text = event.target.value;
      onChange(text);
      setItems(contactSuggestions(contacts, text));
      setHighlighted(-1);
    },
    onBlur() {
      clearTimeout(closeTimer.current);
      closeTimer.current = setTimeout(close, SUGGESTIONS_CLOSE_DELAY_MS);
    },
    onFocus() {
      clearTimeout(closeTimer.current);
    },
    onKeyDown(event) {
      if (items.length === 0) return;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const down = event.key === 'ArrowDown';
        setHighlighted((index) => {
          if (down) return (index + 1) % items.length;
          return index <= 0 ? items.length - 1 : index - 1;
        });
      } else if (event.key === 'Enter' && highlighted >= 0 && highlighted < items.length) {
        event.preventDefault();
        choose(items[highlighted]);
      } else if (isEscapeKey(event)) {
        event.preventDefault();
        event.stopPropagation();
        close();
      }
    },
  };
}

function SuggestionList({ id, items, highlighted, choose, theme, rowPadding }) {
  const t = drawingTheme(theme);
  return (
    <div
      id={id}
      role="listbox"
      style={{
        position: 'relative',
        marginTop: 2,
        background: t.panelBackground,
        border: solidLine(1, t.buttonBorder),
        zIndex: 200,
        maxHeight: 200,
        overflowY: 'auto',
        boxShadow: '0 4px 12px rgba(0,0,0,0.15)',
      }}
    >
      {items.map((item, index) => (
        <div
          key={`${index}:${item.email}`}
          id={`${id}-${index}`}
          role="option"
          aria-selected={index === highlighted}
          onMouseDown={(event) => {
            event.preventDefault();
            choose(item);
          }}
          onMouseEnter={(event) => {
            event.currentTarget.style.background = t.headerBackground ?? '';
          }}
          onMouseLeave={(event) => {
            event.currentTarget.style.background = index === highlighted ? (t.headerBackground ?? '') : '';
          }}
          style={{
            padding: rowPadding,
            cursor: 'pointer',
            fontSize: t.fontSize,
            color: t.textPrimary,
            borderBottom: solidLine(1, t.buttonBorder),
            background: index === highlighted ? t.headerBackground : undefined,
          }}
        >
          <strong dir="auto">{item.name}</strong>{' '}
          <span dir="auto" style={{ color: t.textSecondary }}>
            {item.email}
          </span>
        </div>
      ))}
    </div>
  );
}

function AddressBox({ value, onChange, placeholder, contacts, theme, inputStyle, trailing, rowPadding, inputId, label }) {
  const listId = useId();
  const s = useSuggestions({ value, onChange, contacts, trailing });
  const open = s.items.length > 0;
  return (
    <div style={{ position: 'relative', flex: '1 1 auto', minWidth: 0 }}>
      <input
        id={inputId}
        aria-label={label}
        type="text"
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open && s.highlighted >= 0 ? `${listId}-${s.highlighted}` : undefined}
        autoComplete="off"
        dir="auto"
        value={value}
        placeholder={placeholder}
        onChange={s.onInputChange}
        onBlur={s.onBlur}
        onFocus={s.onFocus}
        onKeyDown={s.onKeyDown}
        style={inputStyle}
      />
      {open && (
        <SuggestionList
          id={listId}
          items={s.items}
          highlighted={s.highlighted}
          choose={s.choose}
          theme={theme}
          rowPadding={rowPadding}
        />
      )}
    </div>
  );
}

export function composeInputStyle(theme) {
  const t = drawingTheme(theme);
  return {
    height: 34,
    padding: '0 10px',
    border: solidLine(1, t.buttonBorder),
    borderRadius: t.borderRadius,
    fontFamily: t.fontFamily,
    fontSize: t.fontSize,
    background: t.inputBackground,
    color: t.inputText,
    boxSizing: 'border-box',
  };
}

export const labelStyle = (theme) => ({ width: 80, flex: '0 0 80px', color: drawingTheme(theme).textSecondary });

export function RecipientInput({ label, value, onChange, placeholder, contacts, theme }) {
  const id = useId();
  const input = composeInputStyle(theme);
  // The label keeps to the input's line while the list below it is open.
  return (
    <div style={{ display: 'flex', gap: 10, alignItems: 'flex-start' }}>
      <label htmlFor={id} style={{ ...labelStyle(theme), lineHeight: `${input.height}px` }}>
        {label}
      </label>
      <AddressBox
        {...{ value, onChange, placeholder, contacts, theme }}
        inputId={id}
        inputStyle={{ ...input, width: '100%' }}
        trailing=""
        rowPadding="8px 12px"
      />
    </div>
  );
}

export function MobileRecipientInput({ value, onChange, placeholder, contacts, theme, inputStyle }) {
  return (
    <AddressBox
      {...{ value, onChange, placeholder, contacts, theme, inputStyle }}
      label={placeholder}
      trailing=", "
      rowPadding="10px 12px"
    />
  );
}
