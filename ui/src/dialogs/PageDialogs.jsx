// The page's own confirmations, questions and notices, drawn on the dialog
// surface in the page's language instead of the web view's script boxes
// (which name the page's address, speak the web view's language and make
// OK the default). A caller asks and awaits the answer; requests made while
// one is shown wait their turn. Texts are given as keys of the text tables
// (with their values), looked up when drawn; a `message` is shown as it is.
//   askConfirm({title, values, detail, confirm})  → true for the confirm button
//   askText({title, values})                      → the typed text, or null
//   showNotice({title, values, message})          → once it is closed
// Cancel comes first and takes the focus, so Enter on a fresh confirmation
// never confirms a deletion; Escape answers Cancel.
import { useEffect, useId, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { drawingTheme, solidLine } from '../theme/drawingTheme.js';
import { isEscapeKey } from '../controls/dialogFocus.js';
import { centringBackdrop, DialogSurface } from './surface.jsx';

const waiting = [];
const watchers = new Set();
let shown = null;
let asked = 0;

function showNext() {
  shown = waiting[0] ?? null;
  for (const watch of watchers) watch();
}

function ask(request) {
  return new Promise((resolve) => {
    asked += 1;
    waiting.push({ ...request, id: asked, resolve });
    if (waiting.length === 1) showNext();
  });
}

function answer(request, value) {
  if (waiting[0] !== request) return;
  waiting.shift();
  request.resolve(value);
  showNext();
}

export const askConfirm = ({ title, values, detail, confirm = 'actions.delete' }) =>
  ask({ kind: 'confirm', title, values, detail, confirm });
export const askText = ({ title, values }) => ask({ kind: 'text', title, values });
export const showNotice = ({ title, values, message }) => ask({ kind: 'notice', title, values, message });

const subscribe = (watch) => {
  watchers.add(watch);
  return () => watchers.delete(watch);
};

function PageDialog({ request, theme }) {
  const { t } = useTranslation();
  const titleId = useId();
  const [typed, setTyped] = useState('');
  const th = drawingTheme(theme);
  const cancelValue = request.kind === 'confirm' ? false : null;
  const cancel = () => answer(request, request.kind === 'notice' ? undefined : cancelValue);
  const accept = () => answer(request, request.kind === 'confirm' ? true : request.kind === 'text' ? typed : undefined);
  // Escape answers Cancel here and goes no further: the dialog or window
  // beneath (the address book) must not close with it.
  const onCancel = useRef(cancel);
  onCancel.current = cancel;
  useEffect(() => {
    const onKey = (event) => {
      if (!isEscapeKey(event)) return;
      event.stopPropagation();
      event.preventDefault();
      onCancel.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
  const button = {
    padding: '8px 16px',
    border: solidLine(1, th.buttonBorder),
    borderRadius: th.borderRadius,
    background: th.buttonBackground,
    color: th.buttonText,
    cursor: 'pointer',
  };
  const danger = th.dangerColor ?? '#dc3545';
  return (
    <DialogSurface
      backdrop={centringBackdrop('rgba(0,0,0,0.5)', 10001, { padding: 16 })}
      titleId={titleId}
      data-page-dialog={request.kind}
      style={{
        background: th.panelBackground,
        color: th.textPrimary,
        padding: 24,
        borderRadius: th.borderRadius,
        width: 420,
        maxWidth: '100%',
        border: solidLine(1, th.borderColor),
        boxShadow: '0 8px 20px rgba(0,0,0,0.25)',
      }}
    >
      <h3 id={titleId} dir="auto" style={{ margin: '0 0 16px 0', fontSize: 16, overflowWrap: 'anywhere' }}>
        {t(request.title, request.values)}
      </h3>
      {(request.detail || request.message) && (
        <p dir="auto" style={{ margin: '0 0 24px 0', whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>
          {request.detail ? t(request.detail) : request.message}
        </p>
      )}
      {request.kind === 'text' && (
        <input
          type="text"
          dir="auto"
          aria-labelledby={titleId}
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') accept();
          }}
          style={{
            width: '100%',
            height: 36,
            padding: '0 10px',
            margin: '0 0 24px 0',
            background: th.inputBackground,
            color: th.inputText,
            border: solidLine(1, th.buttonBorder),
            borderRadius: th.borderRadius,
          }}
        />
      )}
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 12 }}>
        {request.kind !== 'notice' && (
          <button type="button" onClick={cancel} style={button}>
            {t('actions.cancel')}
          </button>
        )}
        <button
          type="button"
          onClick={accept}
          style={request.kind === 'confirm' ? { ...button, border: 'none', background: danger, color: 'white' } : button}
        >
          {t(request.kind === 'confirm' ? request.confirm : 'dialogs.ok')}
        </button>
      </div>
    </DialogSurface>
  );
}

// Placed once at the application root: the request shown now, if any.
export function PageDialogs({ theme }) {
  const request = useSyncExternalStore(subscribe, () => shown);
  if (!request) return null;
  return <PageDialog key={request.id} request={request} theme={theme} />;
}
