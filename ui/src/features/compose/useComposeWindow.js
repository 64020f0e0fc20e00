// What both compose windows share: the compose fields of the store with
// their setters, the editor element, the window's attachment list and the
// handlers bound to the store.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useAppState, useAppStore } from '../../store/store.js';
import { contactSuggestionList } from './suggestions.js';
import { ATTACHMENTS_LIMIT_BYTES, onAiImprove, onSend } from './handlers.js';
import { isOk, smtpSizeLimit } from '../../api/commands.js';
import { composeSnapshot, requestComposeClose } from './closing.js';

const FIELDS = ['composeTo', 'composeCc', 'composeBcc', 'composeReplyTo', 'composeSubject'];

// The number of bytes a Base64 text stands for.
const base64Bytes = (text) => Math.floor((text.length * 3) / 4) - (text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0);

function readAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

// The attachment list: entries appended as their reads finish, dropped
// when the window closes; at most 25 MB together. The files of the last
// choice that did not fit are named in `refused` (shown in the window, as
// the status line lies behind it) until the next choice or the close.
function useAttachments(store, isOpen) {
  const [attachments, setAttachments] = useState([]);
  const [refused, setRefused] = useState([]);
  const reserved = useRef(0);
  const session = useRef(0);
  const listed = useRef([]);
  listed.current = attachments;
  useEffect(() => {
    if (isOpen) return;
    session.current += 1;
    reserved.current = 0;
    setAttachments([]);
    setRefused([]);
  }, [isOpen]);

  const addFiles = useCallback(
    (files) => {
      const mine = session.current;
      const tooLarge = [];
      for (const file of files) {
        const used = listed.current.reduce((sum, entry) => sum + base64Bytes(entry.base64), 0) + reserved.current;
        if (used + file.size > ATTACHMENTS_LIMIT_BYTES) {
          store.set({ statusText: `Attachment not added: ${file.name} would exceed 25 MB` });
          tooLarge.push(file.name);
          continue;
        }
        reserved.current += file.size;
        readAsDataUrl(file).then(
          (url) => {
            if (session.current !== mine) return;
            reserved.current -= file.size;
            const comma = url.indexOf(',');
            const entry = {
              filename: file.name,
              mime: file.type || 'application/octet-stream',
              base64: comma < 0 ? '' : url.slice(comma + 1),
            };
            setAttachments((list) => [...list, entry]);
          },
          () => {
            if (session.current === mine) reserved.current -= file.size;
          },
        );
      }
      setRefused(tooLarge);
    },
    [store],
  );
  const removeAttachment = useCallback((index) => setAttachments((list) => list.filter((_, i) => i !== index)), []);
  return { attachments, refused, addFiles, removeAttachment };
}

// The bytes the attachments take in the sent message: Base64 in lines of
// 76 characters, each ended by CR LF.
export const sentAttachmentBytes = (attachments) =>
  attachments.reduce((sum, entry) => sum + Math.ceil(entry.base64.length / 76) * 78, 0);

// The largest message the account's SMTP server takes, asked once per
// window opening as soon as something is attached; null while unknown or
// when the server announces none. Gives {sent, limit} while the attachments
// pass it, else null.
function useServerSizeLimit(store, isOpen, attachments) {
  const [limit, setLimit] = useState(null);
  const asked = useRef(false);
  useEffect(() => {
    if (isOpen) return;
    asked.current = false;
    setLimit(null);
  }, [isOpen]);
  const hasAttachments = attachments.length > 0;
  useEffect(() => {
    if (!isOpen || !hasAttachments || asked.current) return;
    const accountId = store.get().activeAccountId;
    if (accountId === '') return;
    asked.current = true;
    smtpSizeLimit({ accountId }).then(
      (answer) => {
        if (asked.current && isOk(answer) && typeof answer.sizeLimit === 'number') setLimit(answer.sizeLimit);
      },
      () => {},
    );
  }, [store, isOpen, hasAttachments]);
  const sent = sentAttachmentBytes(attachments);
  return limit !== null && sent > limit ? { sent, limit } : null;
}

export function useComposeWindow() {
  const store = useAppStore();
  const isOpen = useAppState((state) => state.composeOpen);
  const composeHtml = useAppState((state) => state.composeHtml);
  const sending = useAppState((state) => state.composeSending);
  const contacts = useAppState((state) => state.contacts);
  const aiSettings = useAppState((state) => state.aiSettings);
  const values = {
    composeTo: useAppState((state) => state.composeTo),
    composeCc: useAppState((state) => state.composeCc),
    composeBcc: useAppState((state) => state.composeBcc),
    composeReplyTo: useAppState((state) => state.composeReplyTo),
    composeSubject: useAppState((state) => state.composeSubject),
  };
  const setters = useMemo(
    () => Object.fromEntries(FIELDS.map((field) => [field, (value) => store.set({ [field]: value })])),
    [store],
  );
  const suggestions = useMemo(() => contactSuggestionList(contacts), [contacts]);
  const { attachments, refused, addFiles, removeAttachment } = useAttachments(store, isOpen);
  const overServerLimit = useServerSizeLimit(store, isOpen, attachments);
  // A window opened by other means than the starters (the narrow layout's
  // reply) holds, as it opens, what the store holds then.
  useEffect(() => {
    if (isOpen && store.refs.composeOpened === null) store.refs.composeOpened = composeSnapshot(store.get());
    if (!isOpen) store.refs.composeOpened = null;
  }, [isOpen, store]);
  const close = () => store.set({ composeOpen: false });

  const editorElement = useRef(null);
  const editorRef = useCallback(
    (element) => {
      if (element) {
        editorElement.current = element;
        store.refs.composeEditorRef = element;
      } else if (store.refs.composeEditorRef === editorElement.current) {
        store.refs.composeEditorRef = null;
        editorElement.current = null;
      }
    },
    [store],
  );
  // The editor takes composeHtml only when the two differ, so typing (which
  // copies the editor's HTML into composeHtml) never moves the caret.
  useEffect(() => {
    const editor = editorElement.current;
    if (!isOpen || !editor || composeHtml === '' || editor.innerHTML === composeHtml) return;
    editor.innerHTML = composeHtml;
  }, [isOpen, composeHtml]);
  const onEditorInput = useCallback(
    (event) => store.set({ composeHtml: event.currentTarget.innerHTML }),
    [store],
  );

  return {
    store,
    isOpen,
    sending,
    values,
    setters,
    suggestions,
    aiSettings,
    attachments,
    refusedAttachments: refused,
    overServerLimit,
    addFiles,
    removeAttachment,
    editorRef,
    onEditorInput,
    // Cancel, the close button and Escape; a press outside the window.
    onClose: () => requestComposeClose(store, attachments, 'close', close),
    // (The press moves no focus: the question that may follow keeps it.)
    onOutsidePress: (event) => {
      event?.preventDefault();
      requestComposeClose(store, attachments, 'outside', close);
    },
    send: () => onSend(store, attachments),
    improve: (instruction) => onAiImprove(store, instruction),
  };
}

export const AI_INSTRUCTION_PHRASES = [
  ['mobile.ai_improve', 'improve the writing quality and clarity'],
  ['mobile.ai_formal', 'make this more professional and formal'],
  ['mobile.ai_friendly', 'make this more friendly and casual'],
  ['mobile.ai_fix_grammar', 'fix grammar and spelling errors'],
  ['mobile.ai_concise', 'make this more concise'],
  ['mobile.ai_expand', 'expand this with more details'],
];
