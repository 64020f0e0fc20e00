// The narrow message list: the refresh banner while a pull runs, then the
// headers left by the search, newest first as loaded. Every row has the
// same height, so only the rows near the visible part are drawn (the
// spacers above and below keep the scroll height of the whole list).
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { themedRowColours } from '../features/mail/mailbox/rowLooks.js';
import { solidLine } from '../theme/drawingTheme.js';
import { formatShortMessageDate } from './dates.js';
import { rowBackground, searchHeaders } from './rows.js';

// 16 px above and below, two 20-px lines 4 px apart, the 1-px line under.
export const ROW_HEIGHT = 77;
// Rows drawn beyond each edge of the visible part.
const OVERSCAN = 8;
// Rows text colour on the fixed light rows.
const ROW_TEXT = '#1f2937';

const oneLine = { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', minWidth: 0 };

const MessageRow = memo(function MessageRow({ header, background, text, dateText, noSubject, accent, border, onOpen }) {
  const seen = header.seen === true;
  const subject = String(header.subject ?? '');
  return (
    <button
      type="button"
      onClick={() => onOpen(header.uid)}
      data-uid={header.uid}
      style={{
        display: 'flex',
        flexDirection: 'column',
        gap: 4,
        width: '100%',
        height: ROW_HEIGHT,
        padding: 16,
        border: 'none',
        borderBottom: border,
        background,
        color: text,
        textAlign: 'left',
        font: 'inherit',
        cursor: 'pointer',
        WebkitTapHighlightColor: 'rgba(0,0,0,0.1)',
      }}
    >
      <span style={{ display: 'flex', width: '100%', alignItems: 'baseline', gap: 8, lineHeight: '20px' }}>
        <span dir="auto" style={{ ...oneLine, flex: '1 1 auto', fontSize: 15, fontWeight: seen ? 400 : 700 }}>
          {header.from}
        </span>
        <span style={{ flex: '0 0 auto', fontSize: 13 }}>{dateText}</span>
      </span>
      <span style={{ display: 'flex', width: '100%', alignItems: 'baseline', gap: 6, lineHeight: '20px' }}>
        <span dir="auto" style={{ ...oneLine, flex: '1 1 auto', fontSize: 14, fontWeight: seen ? 400 : 600 }}>
          {subject === '' ? noSubject : subject}
        </span>
        {header.flagged === true && <span style={{ flex: '0 0 auto', fontSize: 12, color: accent }}>⭐</span>}
      </span>
    </button>
  );
});

// The scroll position and height of the list's scroller, read once per
// animation frame while it scrolls or changes size.
function useScrollWindow(scroller) {
  const [view, setView] = useState({ top: 0, height: 900 });
  const frame = useRef(0);
  useEffect(() => {
    const element = scroller.current;
    if (!element) return undefined;
    const read = () => {
      frame.current = 0;
      setView((last) =>
        last.top === element.scrollTop && last.height === element.clientHeight
          ? last
          : { top: element.scrollTop, height: element.clientHeight },
      );
    };
    const schedule = () => {
      if (frame.current === 0) frame.current = requestAnimationFrame(read);
    };
    read();
    element.addEventListener('scroll', schedule, { passive: true });
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
    observer?.observe(element);
    return () => {
      element.removeEventListener('scroll', schedule);
      observer?.disconnect();
      if (frame.current !== 0) cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [scroller]);
  return view;
}

export function MessageListPanel({ theme: th, headers, search, refreshing, virtualFolder, shownUid, onOpen }) {
  const { t } = useTranslation();
  const rows = useMemo(() => searchHeaders(headers ?? [], search), [headers, search]);
  const scroller = useRef(null);
  const view = useScrollWindow(scroller);
  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  const now = Date.now();
  const yesterday = t('mobile.yesterday');
  const noSubject = t('mobile.no_subject');
  const border = solidLine(1, th.panelBorder);
  const rowText = themedRowColours(th)?.text ?? ROW_TEXT;
  return (
    <>
      {refreshing && (
        <div
          role="status"
          style={{
            flex: '0 0 auto',
            fontSize: 13,
            textAlign: 'center',
            color: th.textSecondary,
            background: th.panelBackground,
            padding: 10,
            borderBottom: border,
          }}
        >
          {t('mobile.refreshing')}
        </div>
      )}
      <div ref={scroller} data-testid="mobile-message-list" style={{ flex: '1 1 auto', minHeight: 0, overflowY: 'auto' }}>
        {rows.length === 0 ? (
          <p style={{ padding: 40, textAlign: 'center', color: th.textSecondary }}>
            {t('mobile.no_messages_in')} {virtualFolder === 'INBOX' ? t('folders.unsorted') : virtualFolder}
          </p>
        ) : (
          <div style={{ paddingTop: first * ROW_HEIGHT, paddingBottom: (rows.length - last) * ROW_HEIGHT }}>
            {rows.slice(first, last).map((header) => (
              <MessageRow
                key={header.uid}
                header={header}
                background={rowBackground(header, shownUid, th)}
                text={rowText}
                dateText={formatShortMessageDate(String(header.date ?? ''), yesterday, now)}
                noSubject={noSubject}
                accent={th.accent}
                border={border}
                onOpen={onOpen}
              />
            ))}
          </div>
        )}
      </div>
    </>
  );
}
