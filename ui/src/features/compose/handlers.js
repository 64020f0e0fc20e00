// The compose window's handlers, shared by the desktop and narrow windows:
// sending, the AI rewrite of the body, and the editing commands with the
// format state of the toolbar.
import { aiImproveText, failureText, isOk, messageOf, smtpSendEmail } from '../../api/commands.js';
import { htmlToPlainText } from './htmlToPlainText.js';
import { activeAccountOf } from '../../store/activeAccount.js';
import { emptyComposeText } from './state.js';
import { showNotice } from '../../dialogs/PageDialogs.jsx';

const orNull = (text) => (text === '' ? null : text);

export const aiChoicesShown = (settings) => settings?.enabled === true && settings?.provider !== 'none';

const noticeSentWithoutCopy = (why) =>
  showNotice({ title: 'dialogs.sent_without_copy', message: `No copy was saved in Sent: ${why}` });

// Sends the message with the window's attachment list. Send is disabled
// while a send runs. A message the SMTP server took is sent (ok true): the
// fields are cleared and the window closed, unless a starter filled the
// fields anew meanwhile; a copy that could not be stored in Sent is told
// apart, with its reason, so nothing invites a second send.
export async function onSend(
  store,
  attachments,
  alert = (text) => showNotice({ title: 'dialogs.send_failed', message: text }),
  noticeNoCopy = noticeSentWithoutCopy,
) {
  const state = store.get();
  if (state.composeSending) return;
  if (state.activeAccountId === '') {
    store.set({ statusText: 'No account selected.' });
    return;
  }
  if (state.composeTo.trim() === '') {
    store.set({ statusText: 'Please enter a recipient.' });
    return;
  }
  const editor = store.refs.composeEditorRef;
  const html = (editor ? editor.innerHTML : state.composeHtml ?? '').trim();
  const text = htmlToPlainText(html, { signature: activeAccountOf(state)?.signature });
  if (html === '' && text === '') {
    store.set({ statusText: 'Message body is empty.' });
    return;
  }
  const startsAtPress = store.refs.composeStarts;
  store.set({ statusText: 'Sending email...', composeSending: true });
  let result;
  try {
    result = await smtpSendEmail({
      accountId: state.activeAccountId,
      to: state.composeTo,
      cc: orNull(state.composeCc),
      bcc: orNull(state.composeBcc),
      replyTo: orNull(state.composeReplyTo),
      inReplyTo: orNull(state.composeInReplyTo),
      references: orNull(state.composeReferences),
      subject: state.composeSubject,
      bodyText: text,
      bodyHtml: html,
      attachments: Array.isArray(attachments) ? attachments : [],
    });
  } catch (error) {
    const shown = failureText('Send failed (invoke): ', error);
    store.set({ statusText: shown, composeSending: false });
    alert(shown);
    return;
  }
  const ok = isOk(result);
  const message = messageOf(result, ok ? 'Sent' : 'Send failed');
  if (!ok) {
    store.set({ statusText: message, composeSending: false });
    alert(`Send failed: ${message}`);
    return;
  }
  const copyError = typeof result?.sentCopyError === 'string' ? result.sentCopyError : null;
  const shown = copyError === null ? message : 'Message sent.';
  if (store.refs.composeStarts !== startsAtPress) {
    store.set({ statusText: shown, composeSending: false });
  } else {
    store.set({ statusText: shown, composeSending: false, composeOpen: false, ...emptyComposeText() });
    const shownEditor = store.refs.composeEditorRef;
    if (shownEditor) shownEditor.innerHTML = '';
  }
  if (copyError !== null) noticeNoCopy(copyError === '' ? message : copyError);
}

// The editor's content as plain text: line feeds become line breaks and no
// markup in it is read.
function setPlainText(editor, text) {
  const doc = editor.ownerDocument;
  const nodes = [];
  text.split('\n').forEach((line, index) => {
    if (index > 0) nodes.push(doc.createElement('br'));
    if (line !== '') nodes.push(doc.createTextNode(line));
  });
  editor.replaceChildren(...nodes);
}

export const AI_NOT_APPLIED = 'AI result not applied: the text changed meanwhile';

// Rewrites the whole body through the AI model. The answer is applied only
// if it answers the latest request and the editor is the same and unchanged
// since the request.
export async function onAiImprove(store, instruction) {
  if (!aiChoicesShown(store.get().aiSettings)) {
    store.set({ statusText: 'AI is not enabled. Enable it in Settings > AI Assistant' });
    return;
  }
  const editor = store.refs.composeEditorRef;
  const text = editor ? editor.innerText ?? editor.textContent ?? '' : '';
  if (text.trim() === '') {
    store.set({ statusText: 'Please write some text first' });
    return;
  }
  store.refs.aiRequests += 1;
  const request = store.refs.aiRequests;
  const htmlAtRequest = editor.innerHTML;
  store.set({ statusText: `AI is ${instruction}...` });
  let result;
  try {
    result = await aiImproveText({ text, instruction });
  } catch (error) {
    store.set({ statusText: failureText('AI error: ', error) });
    return;
  }
  const answer = isOk(result) ? messageOf(result) : '';
  if (answer === '') {
    store.set({ statusText: messageOf(result, 'AI improvement failed') });
    return;
  }
  const current = store.refs.composeEditorRef;
  if (request !== store.refs.aiRequests || current !== editor || current.innerHTML !== htmlAtRequest) {
    store.set({ statusText: AI_NOT_APPLIED });
    return;
  }
  setPlainText(editor, answer);
  store.set({ composeHtml: editor.innerHTML, statusText: 'AI improvements applied' });
}

// Runs one of the web view's editing commands on the focused editor.
export function execCmd(command, value) {
  try {
    return document.execCommand(command, false, value ?? null);
  } catch {
    return false;
  }
}

const FORMAT_COMMANDS = {
  bold: 'bold',
  italic: 'italic',
  underline: 'underline',
  orderedList: 'insertOrderedList',
  unorderedList: 'insertUnorderedList',
};

export function checkFormatting(store) {
  const editor = store.refs.composeEditorRef;
  if (!editor || document.activeElement !== editor) return;
  const current = store.get().activeFormats;
  const next = {};
  let changed = false;
  for (const [key, command] of Object.entries(FORMAT_COMMANDS)) {
    let on = false;
    try {
      on = document.queryCommandState(command) === true;
    } catch {
      on = false;
    }
    next[key] = on;
    if (current?.[key] !== on) changed = true;
  }
  if (changed) store.set({ activeFormats: next });
}

// Insert Link takes only these schemes; anything else counts as a cancel.
export const isInsertableLink = (url) => /^(?:https?:|mailto:)/i.test(url);

export const ATTACHMENTS_LIMIT_BYTES = 25 * 1024 * 1024;
