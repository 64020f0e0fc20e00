// The account settings' handlers: the editor, the connection tests, the
// order of the list and deletion. Also used by the narrow layout and the
// sync loop. Typed passwords leave the form only in the save and the direct
// tests; no status or result carries them.
import {
  accountAdd,
  accountDelete,
  accountReorder,
  accountUpdate,
  failureText,
  imapTestConnect,
  imapTestConnectDirect,
  isOk,
  messageOf,
  smtpTestConnect,
  smtpTestConnectDirect,
} from '../../api/commands.js';
import { readableOn } from '../../theme/contrast.js';
import { drawingTheme } from '../../theme/drawingTheme.js';
import { loadAccounts } from './loadAccounts.js';
import { newAccountForm } from './state.js';

export { loadAccounts };

export const DEFAULT_IMAP_PORT = 993;
export const DEFAULT_SMTP_PORT = 587;

// What a port field stores for its text: the number of the text, or the
// default when the field was emptied. Text that is no number stores NaN,
// which keeps Save disabled.
export const portFromText = (text, fallback) => (text === '' ? fallback : Number(text));

const validPort = (port) => typeof port === 'number' && !Number.isNaN(port) && port !== 0;
const filled = (text) => typeof text === 'string' && text !== '';

// Save's rule: the seven required fields filled as typed (no trimming),
// both ports numbers other than 0, and when adding both passwords typed.
export function canSaveAccount(form, mode) {
  const required = [form.host, form.username, form.label, form.smtpHost, form.smtpUsername].every(filled);
  if (!required || !validPort(form.port) || !validPort(form.smtpPort)) return false;
  return mode !== 'add' || (filled(form.password) && filled(form.smtpPassword));
}

// A test uses the form's values when adding, or when a password is typed;
// otherwise the stored account.
export const testsTypedValues = (mode, password) => mode === 'add' || String(password ?? '').trim() !== '';

// Green for a success, red otherwise; on a surface where the fixed colour
// would not read (a dark theme), the theme's success or danger colour.
export function testResultColour(text, theme) {
  const t = drawingTheme(theme);
  return String(text).includes('✅')
    ? readableOn(t.panelBackground, '#0a0', t.successColor)
    : readableOn(t.panelBackground, '#a00', t.dangerColor);
}

export function openAddAccountModal(store) {
  store.set((state) => ({
    accountFormMode: 'add',
    accountForm: newAccountForm(),
    imapTestResult: '',
    smtpTestResult: '',
    editorModal: 'account',
    accountEditorOpenings: state.accountEditorOpenings + 1,
  }));
}

const text = (value) => (typeof value === 'string' ? value : '');

export function openEditAccountModal(store, account) {
  store.set((state) => ({
    accountFormMode: 'edit',
    accountForm: {
      id: text(account.id),
      label: text(account.label),
      displayName: text(account.display_name),
      host: text(account.host),
      port: account.port,
      username: text(account.username),
      password: '',
      useTls: account.use_tls === true,
      smtpHost: text(account.smtp_host),
      smtpPort: account.smtp_port,
      smtpUsername: text(account.smtp_username),
      smtpPassword: '',
      smtpUseTls: account.smtp_use_tls === true,
      signature: text(account.signature),
    },
    imapTestResult: '',
    smtpTestResult: '',
    editorModal: 'account',
    accountEditorOpenings: state.accountEditorOpenings + 1,
  }));
}

export function closeAccountEditor(store) {
  store.set({ editorModal: 'none' });
}

// One change of the working copy: `patch` holds the changed fields.
export function updateAccountForm(store, patch) {
  store.set((state) => ({ accountForm: { ...state.accountForm, ...patch } }));
}

function accountArguments(form, mode) {
  const args = {
    label: form.label,
    host: form.host,
    port: form.port,
    username: form.username,
    password: form.password,
    useTls: form.useTls,
    smtpHost: form.smtpHost,
    smtpPort: form.smtpPort,
    smtpUsername: form.smtpUsername,
    smtpPassword: form.smtpPassword,
    smtpUseTls: form.smtpUseTls,
    displayName: form.displayName,
    signature: form.signature,
  };
  if (mode === 'add') return args;
  // An empty password keeps the stored one.
  return {
    id: form.id,
    ...args,
    password: form.password === '' ? null : form.password,
    smtpPassword: form.smtpPassword === '' ? null : form.smtpPassword,
  };
}

export async function saveAccount(store) {
  const { accountForm: form, accountFormMode: mode, accountEditorOpenings: opening } = store.get();
  if (store.get().accountSaving) return;
  store.set({ statusText: 'Saving account...', accountSaving: true });
  let result;
  try {
    result = await (mode === 'add' ? accountAdd : accountUpdate)(accountArguments(form, mode));
  } catch (error) {
    store.set({ statusText: failureText('Account save failed(invoke): ', error), accountSaving: false });
    return;
  }
  store.set({ statusText: messageOf(result), accountSaving: false });
  if (!isOk(result)) return;
  // The editor closes, unless it was opened again meanwhile (it then holds
  // another form, whose typed passwords stay).
  store.set((state) =>
    state.accountEditorOpenings === opening
      ? { editorModal: 'none', accountForm: { ...state.accountForm, password: '', smtpPassword: '' } }
      : null,
  );
  await loadAccounts(store);
}

// Runs one connection test and shows its answer under `field`, unless the
// editor was opened again since the test started.
async function runTest(store, field, call, shown) {
  const opening = store.get().accountEditorOpenings;
  store.set({ [field]: 'Testing...' });
  let shownText;
  try {
    shownText = shown(await call());
  } catch (error) {
    shownText = failureText('❌ ', error);
  }
  store.set((state) => (state.accountEditorOpenings === opening ? { [field]: shownText } : null));
}

export function testImapLogin(store) {
  const { accountForm: form, accountFormMode: mode } = store.get();
  if (testsTypedValues(mode, form.password)) {
    return runTest(
      store,
      'imapTestResult',
      () =>
        imapTestConnectDirect({
          host: form.host,
          port: form.port,
          username: form.username,
          password: form.password,
          useTls: form.useTls,
        }),
      (result) => messageOf(result),
    );
  }
  return runTest(
    store,
    'imapTestResult',
    () => imapTestConnect({ accountId: form.id }),
    (result) => (isOk(result) ? messageOf(result) : `❌ ${messageOf(result)}`),
  );
}

export function testSmtpLogin(store) {
  const { accountForm: form, accountFormMode: mode } = store.get();
  const call = testsTypedValues(mode, form.smtpPassword)
    ? () =>
        smtpTestConnectDirect({
          smtpHost: form.smtpHost,
          smtpPort: form.smtpPort,
          smtpUsername: form.smtpUsername,
          smtpPassword: form.smtpPassword,
          smtpUseTls: form.smtpUseTls,
        })
    : () => smtpTestConnect({ accountId: form.id });
  // The back end's SMTP texts carry their own mark.
  return runTest(store, 'smtpTestResult', call, (result) => messageOf(result));
}

export async function reorderAccounts(store, accounts) {
  let result;
  try {
    result = await accountReorder({ ids: accounts.map((account) => account.id) });
  } catch (error) {
    store.set({ statusText: failureText('Reorder failed: ', error) });
    await loadAccounts(store);
    return;
  }
  store.set({ statusText: messageOf(result) });
  // A refused order is replaced by the stored one.
  if (!isOk(result)) await loadAccounts(store);
}

// The list with the accounts at `from` and `to` swapped.
export function swapped(accounts, from, to) {
  const copy = [...accounts];
  [copy[from], copy[to]] = [copy[to], copy[from]];
  return copy;
}

async function moveAccount(store, index, to) {
  const { accounts } = store.get();
  if (to < 0 || to >= accounts.length || index < 0 || index >= accounts.length) return;
  const reordered = swapped(accounts, index, to);
  store.set({ accounts: reordered });
  await reorderAccounts(store, reordered);
}

export const moveAccountUp = (store, index) => moveAccount(store, index, index - 1);
export const moveAccountDown = (store, index) => moveAccount(store, index, index + 1);

export function openDeleteModal(store, id) {
  store.set({ pendingDeleteAccountId: id, deleteConfirmChecked: false, accountDeleteConfirmOpen: true });
}

export function setDeleteConfirmChecked(store, checked) {
  store.set({ deleteConfirmChecked: checked === true });
}

export function closeDeleteModal(store) {
  store.set({ accountDeleteConfirmOpen: false });
}

export async function confirmAccountDelete(store) {
  const { deleteConfirmChecked, pendingDeleteAccountId: id } = store.get();
  if (!deleteConfirmChecked) {
    store.set({ statusText: 'Please check the confirmation box' });
    return;
  }
  store.set({ statusText: 'Deleting account...' });
  let result;
  try {
    result = await accountDelete({ id });
  } catch (error) {
    store.set({ statusText: failureText('Account delete failed(invoke): ', error) });
    return;
  }
  store.set({ statusText: messageOf(result) });
  if (!isOk(result)) return;
  // A deleted active account makes way for the first remaining one.
  store.set((state) => ({
    accountDeleteConfirmOpen: false,
    ...(state.activeAccountId === id ? { activeAccountId: '' } : {}),
  }));
  await loadAccounts(store);
}
