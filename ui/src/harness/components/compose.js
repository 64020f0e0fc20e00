// The compose windows and the address book on the harness page, and a
// bench for message composition: buttons for the starters beside the
// desktop or narrow compose window, with the root's open-compose listener.
import { createElement as h } from 'react';
import { useAppStore } from '../../store/store.js';
import { ComposeWindow } from '../../features/compose/ComposeWindow.jsx';
import { useComposeEffects } from '../../features/compose/effects.js';
import { prefillFromMessage, startMessageTo, startNewMessage } from '../../features/compose/index.js';
import { MobileComposeWindow } from '../../features/compose/MobileComposeWindow.jsx';
import { AddressBook } from '../../features/contacts/AddressBook.jsx';
import { addSenderToAddressBook } from '../../features/contacts/senderActions.js';

function ComposeBench({ theme, mobile = false }) {
  const store = useAppStore();
  useComposeEffects(store);
  const button = (label, run) => h('button', { type: 'button', onClick: run }, label);
  return h(
    'div',
    null,
    button('Start new message', () => startNewMessage(store)),
    button('Start reply', () => prefillFromMessage(store, 'reply')),
    button('Start reply all', () => prefillFromMessage(store, 'reply_all')),
    button('Start forward', () => prefillFromMessage(store, 'forward')),
    button('Start message to', () => startMessageTo(store, 'to@example.test')),
    button('Add sender', () => addSenderToAddressBook(store)),
    h(mobile ? MobileComposeWindow : ComposeWindow, { theme }),
    h(AddressBook, { theme }),
  );
}

export default { ComposeWindow, MobileComposeWindow, AddressBook, ComposeBench };
