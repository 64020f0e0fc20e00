// The shared dialogs and text windows on the harness page. Each entry shows
// one dialog with the props the test gives; its callbacks are logged in
// window.__dialogCalls ({name, args}). A close or cancel callback also hides
// the dialog, and the delete dialog keeps its tick, as their callers do.
// "DialogStack" shows a Block & Unsubscribe confirmation, a raw-source
// window and an account-delete confirmation at once, for their stacking.
import { createElement as h, useState } from 'react';
import {
  AccountDeleteConfirm,
  BlockAndUnsubscribeConfirm,
  BulkPermanentDeleteConfirm,
  ClassificationDebugWindow,
  MessageDeleteConfirm,
  RawSourceWindow,
  UnsubscribeResult,
} from '../../dialogs/index.js';

function log(name, args) {
  if (!window.__dialogCalls) window.__dialogCalls = [];
  window.__dialogCalls.push({ name, args });
}

// `closers` name the callbacks that hide the dialog.
function probe(Dialog, closers, { windowed = false } = {}) {
  return function Probe(props) {
    const [open, setOpen] = useState(true);
    const [ticked, setTicked] = useState(props.deleteConfirmChecked === true);
    const callbacks = {};
    for (const name of ['onClose', 'onCancel', 'onConfirm', 'onConfirmDelete', 'onConfirmChange', 'onOpenUrl']) {
      callbacks[name] = (...args) => {
        log(name, args);
        if (closers.includes(name)) setOpen(false);
        if (name === 'onConfirmChange') setTicked(args[0]);
      };
    }
    if (windowed) return open ? h(Dialog, { ...props, ...callbacks }) : null;
    return h(Dialog, { isOpen: open, ...props, deleteConfirmChecked: ticked, ...callbacks });
  };
}

const RawSource = probe(RawSourceWindow, ['onClose'], { windowed: true });
const Classification = probe(ClassificationDebugWindow, ['onClose'], { windowed: true });
const AccountDelete = probe(AccountDeleteConfirm, ['onClose']);
const BlockAndUnsubscribe = probe(BlockAndUnsubscribeConfirm, ['onCancel']);

function DialogStack({ theme }) {
  return h(
    'div',
    null,
    h(BlockAndUnsubscribe, { theme, from: 'news@shop.example', subject: 'Offers' }),
    h(RawSource, { rawSource: 'Subject: stacked\r\n\r\nbody' }),
    h(AccountDelete, { theme }),
  );
}

export default {
  RawSourceWindow: RawSource,
  ClassificationDebugWindow: Classification,
  AccountDeleteConfirm: AccountDelete,
  MessageDeleteConfirm: probe(MessageDeleteConfirm, ['onCancel']),
  BulkPermanentDeleteConfirm: probe(BulkPermanentDeleteConfirm, ['onCancel']),
  BlockAndUnsubscribeConfirm: BlockAndUnsubscribe,
  UnsubscribeResult: probe(UnsubscribeResult, ['onClose']),
  DialogStack,
  // Mounted between two tests so the next mount starts afresh.
  Blank: () => null,
};
