// The message list of the mail view: the select-all box, the title and the
// search field, then the rows of the shown list. Only the rows in view and
// a margin around them are drawn, between two spacer rows that keep the
// list's full height, so a list of thousands of messages draws as fast as a
// short one; each row redraws only when its own values change. The list is
// one tab stop: the arrow keys move through it, Enter opens a message and
// Space ticks it.
import { memo, useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppState, useAppStore } from '../../../store/store.js';
import { panelHeaderStyle, panelTitleStyle } from '../../../controls/panelLooks.js';
import { drawingTheme, solidLine } from '../../../theme/drawingTheme.js';
import { openMessageByUid } from '../message/index.js';
import { makeMessageKey } from '../messageKey.js';
import { MessageRow } from './MessageRow.jsx';
import { themedRowColours } from './rowLooks.js';
import {
  selectAllVisibleSelected,
  selectVisibleHeaders,
  shownMailbox,
  toggleSelectAll,
  toggleTick,
} from './index.js';

// Rows drawn above and below the ones in view.
const OVERSCAN = 12;
// The height a row is drawn at until one has been measured, and the view's
// height before the list has been laid out.
const ROW_HEIGHT = 64;
const VIEW_HEIGHT = 600;


const ListHeader = memo(function ListHeader({ theme }) {
  const { t } = useTranslation();
  const store = useAppStore();
  const th = drawingTheme(theme);
  const allSelected = useAppState(selectAllVisibleSelected);
  const search = useAppState((state) => state.messageSearch);
  return (
    <div style={panelHeaderStyle(theme)}>
      <input type="checkbox" aria-label="Select all" checked={allSelected} onChange={() => toggleSelectAll(store)} />
      <div style={panelTitleStyle}>{t('messages.title')}</div>
      <input
        type="text"
        role="searchbox"
        aria-label={t('messages.search')}
        placeholder={t('messages.search')}
        value={search}
        onChange={(event) => store.set({ messageSearch: event.target.value })}
        style={{
          width: 200,
          height: 30,
          padding: '0 8px',
          background: th.inputBackground,
          color: th.inputText,
          border: solidLine(1, th.buttonBorder),
          borderRadius: th.borderRadius,
          fontFamily: th.fontFamily,
          fontSize: th.fontSize,
        }}
      />
    </div>
  );
});

function focusVisible(element) {
  try {
    return element.matches(':focus-visible');
  } catch {
    return false;
  }
}

function Spacer({ height }) {
  if (height <= 0) return null;
  return (
    <tr aria-hidden="true" style={{ height }}>
      <td colSpan={2} style={{ padding: 0 }} />
    </tr>
  );
}

function MessageTable({ theme }) {
  const colours = themedRowColours(theme);
  const store = useAppStore();
  const rows = useAppState(selectVisibleHeaders);
  const accountId = useAppState((state) => state.activeAccountId);
  const mailbox = useAppState(shownMailbox);
  const selectedKeys = useAppState((state) => state.selectedKeys);
  const openKey = useAppState((state) => state.openMessageKey);
  const scroller = useRef(null);
  const body = useRef(null);
  const idBase = useId();
  const [firstInView, setFirstInView] = useState(0);
  const [viewHeight, setViewHeight] = useState(VIEW_HEIGHT);
  const [rowHeight, setRowHeight] = useState(ROW_HEIGHT);
  // The cursor row, followed by its message key, so that headers arriving
  // above it (new mail) leave it on the same message; by its place when
  // that message is gone.
  const [cursor, setCursor] = useState({ index: 0, key: '' });
  // The cursor row is ringed while the list has the focus from the
  // keyboard (a click focuses it without the ring).
  const [ringed, setRinged] = useState(false);

  const onScroll = useCallback(
    (event) => setFirstInView(Math.floor(event.currentTarget.scrollTop / rowHeight)),
    [rowHeight],
  );

  useEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver !== 'function') return undefined;
    const observer = new ResizeObserver(() => setViewHeight(element.clientHeight || VIEW_HEIGHT));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const count = rows.length;
  // Rows are drawn at one height; it is read off the first drawn row when
  // rows appear (reading it on every redraw would force a layout each time).
  useLayoutEffect(() => {
    const row = body.current?.querySelector('tr[role="row"]');
    const height = row?.getBoundingClientRect().height;
    if (height > 0 && Math.abs(height - rowHeight) > 0.5) setRowHeight(height);
  }, [count === 0]); // eslint-disable-line react-hooks/exhaustive-deps

  const first = Math.max(0, Math.min(firstInView, count) - OVERSCAN);
  const last = Math.min(count, firstInView + Math.ceil(viewHeight / rowHeight) + OVERSCAN);
  const keyOf = (header) => makeMessageKey(accountId, mailbox, header.uid);
  const cursorAt = useMemo(
    () => (cursor.key === '' ? -1 : rows.findIndex((header) => makeMessageKey(accountId, mailbox, header.uid) === cursor.key)),
    [rows, cursor, accountId, mailbox],
  );
  const at = Math.min(cursorAt >= 0 ? cursorAt : cursor.index, Math.max(0, count - 1));

  const open = useCallback(
    (index) => {
      const state = store.get();
      const header = selectVisibleHeaders(state)[index];
      if (!header) return;
      const box = shownMailbox(state);
      setCursor({ index, key: makeMessageKey(state.activeAccountId, box, header.uid) });
      store.set({ openMessageKey: makeMessageKey(state.activeAccountId, box, header.uid) });
      openMessageByUid(store, header.uid, box);
    },
    [store],
  );
  const tick = useCallback((key) => toggleTick(store, key), [store]);

  const bringIntoView = (index) => {
    const element = scroller.current;
    if (!element) return;
    const top = index * rowHeight;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (top + rowHeight > element.scrollTop + element.clientHeight) element.scrollTop = top + rowHeight - element.clientHeight;
  };

  const onKeyDown = (event) => {
    setRinged(true);
    if (count === 0) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const next = Math.max(0, Math.min(count - 1, at + (event.key === 'ArrowDown' ? 1 : -1)));
      setCursor({ index: next, key: keyOf(rows[next]) });
      bringIntoView(next);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      open(at);
    } else if (event.key === ' ') {
      event.preventDefault();
      tick(keyOf(rows[at]));
    }
  };

  const drawn = [];
  for (let index = first; index < last; index += 1) {
    const header = rows[index];
    const key = keyOf(header);
    drawn.push(
      <MessageRow
        key={key}
        header={header}
        rowKey={key}
        index={index}
        id={`${idBase}-${index}`}
        ticked={selectedKeys[key] === true}
        open={key === openKey}
        ring={ringed && index === at}
        colours={colours}
        onOpen={open}
        onTick={tick}
      />,
    );
  }

  return (
    <div ref={scroller} data-testid="message-scroller" onScroll={onScroll} style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto' }}>
      <table
        role="grid"
        aria-label="Messages"
        aria-rowcount={count}
        aria-activedescendant={count > 0 && at >= first && at < last ? `${idBase}-${at}` : undefined}
        tabIndex={0}
        onKeyDown={onKeyDown}
        onFocus={(event) => setRinged(focusVisible(event.currentTarget))}
        onBlur={() => setRinged(false)}
        onMouseDown={() => setRinged(false)}
        style={{ width: '100%', borderCollapse: 'collapse', tableLayout: 'fixed' }}
      >
        <colgroup>
          <col style={{ width: 44 }} />
          <col />
        </colgroup>
        <tbody ref={body}>
          <Spacer height={first * rowHeight} />
          {drawn}
          <Spacer height={(count - last) * rowHeight} />
        </tbody>
      </table>
    </div>
  );
}

const ListBody = memo(function ListBody({ theme }) {
  const th = drawingTheme(theme);
  const nothingLoaded = useAppState((state) => state.loadedHeaders.length === 0);
  if (nothingLoaded) return <div style={{ padding: 12, color: th.textSecondary }}>No messages loaded.</div>;
  return <MessageTable theme={theme} />;
});

export function MessageListPane({ theme }) {
  return (
    <>
      <ListHeader theme={theme} />
      <ListBody theme={theme} />
    </>
  );
}
