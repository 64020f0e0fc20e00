// Adding the open message's sender to the address book.
// Placeholder until the message view is built.
export function addSenderToAddressBook(_store) {}
