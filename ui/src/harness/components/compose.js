// The compose windows and the address book on the harness page.
import { ComposeWindow } from '../../features/compose/ComposeWindow.jsx';
import { MobileComposeWindow } from '../../features/compose/MobileComposeWindow.jsx';
import { AddressBook } from '../../features/contacts/AddressBook.jsx';

export default { ComposeWindow, MobileComposeWindow, AddressBook };
