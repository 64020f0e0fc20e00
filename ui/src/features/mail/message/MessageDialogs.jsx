// Where the message view's dialogs and floating windows are placed. The
// page frame draws this twice, in its stacking order: part "windows" (the
// raw source and the classification report) and part "confirmations"
// (Trash, Block & Unsubscribe and its result).
import { useAppState, useAppStore } from '../../../store/store.js';
import {
  BlockAndUnsubscribeConfirm,
  ClassificationDebugWindow,
  MessageDeleteConfirm,
  RawSourceWindow,
  UnsubscribeResult,
} from '../../../dialogs/index.js';
import {
  blockAndUnsubscribe,
  cancelTrash,
  cancelUnsubscribe,
  closeUnsubscribeResult,
  confirmTrash,
  openUnsubscribeLink,
} from './actions.js';

// The text of a field of the open message, or `fallback` when missing.
function useOpenText(field, fallback) {
  return useAppState((state) => {
    const value = state.openMessage?.[field];
    return typeof value === 'string' && value !== '' ? value : fallback;
  });
}

function Windows() {
  const store = useAppStore();
  const rawSourceOpen = useAppState((state) => state.rawSourceOpen);
  const rawSource = useOpenText('raw_source', '');
  const reportOpen = useAppState((state) => state.classificationReportOpen);
  const report = useAppState((state) => state.classificationReportText);
  return (
    <>
      {rawSourceOpen && rawSource !== '' && (
        <RawSourceWindow rawSource={rawSource} onClose={() => store.set({ rawSourceOpen: false })} />
      )}
      {reportOpen && (
        <ClassificationDebugWindow debugInfo={report} onClose={() => store.set({ classificationReportOpen: false })} />
      )}
    </>
  );
}

function Confirmations({ theme }) {
  const store = useAppStore();
  const deleteOpen = useAppState((state) => state.deleteConfirmOpen);
  const unsubscribeOpen = useAppState((state) => state.unsubscribeConfirmOpen);
  const resultOpen = useAppState((state) => state.unsubscribeResultOpen);
  const resultText = useAppState((state) => state.unsubscribeResultText);
  const resultUrl = useAppState((state) => state.unsubscribeResultUrl);
  const subject = useOpenText('subject', '');
  const from = useOpenText('from', '');
  return (
    <>
      <MessageDeleteConfirm
        isOpen={deleteOpen}
        messageSubject={subject === '' ? '(no subject)' : subject}
        messageFrom={from === '' ? '(unknown)' : from}
        onConfirm={() => confirmTrash(store)}
        onCancel={() => cancelTrash(store)}
        theme={theme}
      />
      <BlockAndUnsubscribeConfirm
        isOpen={unsubscribeOpen}
        from={from}
        subject={subject}
        onConfirm={() => blockAndUnsubscribe(store)}
        onCancel={() => cancelUnsubscribe(store)}
        theme={theme}
      />
      <UnsubscribeResult
        isOpen={resultOpen}
        message={resultText}
        unsubscribeUrl={resultUrl}
        onOpenUrl={() => openUnsubscribeLink(store)}
        onClose={() => closeUnsubscribeResult(store)}
        theme={theme}
      />
    </>
  );
}

export function MessageDialogs({ theme, part }) {
  if (part === 'windows') return <Windows />;
  if (part === 'confirmations') return <Confirmations theme={theme} />;
  return null;
}
