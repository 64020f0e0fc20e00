// Filling the compose fields and opening the compose window: a new message,
// a message to one address, and the reply, reply-all and forward of the
// open message.
import { activeAccountOf } from '../../store/activeAccount.js';
import {
  forwardBlock,
  forwardSubject,
  quoteFontSize,
  replyAllCc,
  replyHeadersFromSource,
  replyQuote,
  replySubject,
  withSignature,
} from './builders.js';
import { openCompose } from './startNewMessage.js';
import { emptyComposeText } from './state.js';

export { startNewMessage } from './startNewMessage.js';

export function startMessageTo(store, address) {
  openCompose(store, { ...emptyComposeText(), composeTo: address });
}

// `mode`: "reply", "reply_all" or "forward"; nothing while no message is open.
export function prefillFromMessage(store, mode) {
  const state = store.get();
  const message = state.openMessage;
  if (!message || !['reply', 'reply_all', 'forward'].includes(mode)) return;
  const account = activeAccountOf(state);
  const fontSize = quoteFontSize(state.activeTheme);
  if (mode === 'forward') {
    openCompose(store, {
      ...emptyComposeText(),
      composeSubject: forwardSubject(message.subject),
      composeHtml: withSignature(account, forwardBlock(message, fontSize)),
    });
    return;
  }
  const reply = (source) => {
    const { inReplyTo, references } = replyHeadersFromSource(source);
    openCompose(store, {
      composeTo: String(message.from ?? ''),
      composeCc: mode === 'reply_all' ? replyAllCc(message, account?.username) : '',
      composeBcc: '',
      composeReplyTo: '',
      composeInReplyTo: inReplyTo,
      composeReferences: references,
      composeSubject: replySubject(message.subject),
      composeHtml: withSignature(account, replyQuote(message, fontSize)),
    });
  };
  // A message opened without its source has it read first.
  if (typeof message.raw_source !== 'string' && store.actions?.openMessageSource) {
    return store.actions.openMessageSource(store).then(reply);
  }
  reply(message.raw_source);
}
