// The address book window.
export function AddressBook(_props) {
  return null;
}
