// Fields of the account settings. A new account's form starts on a
// well-known public provider's servers, which the user overwrites.
import { registerState } from '../../store/store.js';

export const newAccountForm = () => ({
  label: 'Gmail',
  host: 'imap.gmail.com',
  port: 993,
  username: '',
  password: '',
  useTls: true,
  smtpHost: 'smtp.gmail.com',
  smtpPort: 587,
  smtpUsername: '',
  smtpPassword: '',
  smtpUseTls: true,
  displayName: '',
  signature: '',
  id: '',
});

export function accountsDefaults() {
  return {
    // AccountSummary records, in the stored order.
    accounts: [],
    // "add" or "edit".
    accountFormMode: 'add',
    accountForm: newAccountForm(),
    imapTestResult: '',
    smtpTestResult: '',
    accountDeleteConfirmOpen: false,
    pendingDeleteAccountId: '',
    deleteConfirmChecked: false,
    // A save is running (Save waits for it).
    accountSaving: false,
    // Bumped by every opening of the editor: an answer that arrives after
    // the editor was opened again belongs to an earlier form.
    accountEditorOpenings: 0,
  };
}

registerState({ defaults: accountsDefaults });
