import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../bridge/mock.js';
import { account } from '../../test/page.jsx';
import {
  canSaveAccount,
  confirmAccountDelete,
  moveAccountDown,
  moveAccountUp,
  openAddAccountModal,
  openDeleteModal,
  openEditAccountModal,
  portFromText,
  saveAccount,
  testImapLogin,
  testResultColour,
  testSmtpLogin,
} from './handlers.js';
import { newAccountForm } from './state.js';
import { darkThemeDefaults, lightThemeDefaults } from '../../theme/theme.js';

const A = account('a', 'A');
const B = account('b', 'B');
const C = account('c', 'C');

// A store and a mock back end; `handlers` answer by command name.
function setUp(handlers = {}, state = {}) {
  const bridge = createMockBridge({
    accountList: () => ({ ok: true, message: 'Loaded 3 accounts', accounts: [A, B, C] }),
    ...handlers,
  });
  installBridge(bridge);
  const store = createAppStore(state);
  const calls = (name) => bridge.calls.filter((call) => call.name === name).map((call) => call.args);
  return { bridge, store, calls, names: () => bridge.calls.map((call) => call.name) };
}

const filledForm = () => ({
  ...newAccountForm(),
  host: '127.0.0.1',
  username: 'me@example.test',
  password: 'pw',
  smtpHost: '127.0.0.1',
  smtpUsername: 'me@example.test',
  smtpPassword: 'spw',
});

describe('Save rule', () => {
  const REQUIRED = ['host', 'username', 'label', 'smtpHost', 'smtpUsername'];
  const cases = [];
  for (const mode of ['add', 'edit']) {
    cases.push([mode, 'nothing emptied', {}, true]);
    for (const field of REQUIRED) cases.push([mode, `${field} emptied`, { [field]: '' }, false]);
    // Blank is not empty: nothing is trimmed.
    cases.push([mode, 'host a blank', { host: ' ' }, true]);
    for (const port of ['port', 'smtpPort']) {
      cases.push([mode, `${port} ""`, { [port]: portFromText('', 993) }, true]);
      cases.push([mode, `${port} "0"`, { [port]: portFromText('0', 993) }, false]);
      cases.push([mode, `${port} "abc"`, { [port]: portFromText('abc', 993) }, false]);
    }
    cases.push([mode, 'password emptied', { password: '' }, mode === 'edit']);
    cases.push([mode, 'smtpPassword emptied', { smtpPassword: '' }, mode === 'edit']);
    cases.push([mode, 'displayName and signature empty', { displayName: '', signature: '' }, true]);
  }
  it.each(cases)('%s, %s → %s', (mode, _what, patch, enabled) => {
    expect(canSaveAccount({ ...filledForm(), ...patch }, mode)).toBe(enabled);
  });
});

it.each([
  ['', 993, 993],
  ['', 587, 587],
  ['143', 993, 143],
  ['0', 993, 0],
  [' 25 ', 587, 25],
])('port text %j (default %d) stores %d', (text, fallback, stored) => {
  expect(portFromText(text, fallback)).toBe(stored);
});
it('port text that is no number stores NaN', () => expect(portFromText('abc', 993)).toBeNaN());

it.each([
  ['✅ IMAP login successful', '#0a0', '#0a0'],
  ['❌ IMAP login failed: no', '#a00', '#ff4d4d'],
  ['Testing...', '#a00', '#ff4d4d'],
  ['Non-TLS SMTP not supported', '#a00', '#ff4d4d'],
])('result %j is drawn in %s, in the dark preset in %s', (text, light, dark) => {
  expect(testResultColour(text, lightThemeDefaults)).toBe(light);
  expect(testResultColour(text, darkThemeDefaults)).toBe(dark);
});

describe('connection tests', () => {
  const editForm = { ...filledForm(), id: 'a', host: 'changed.example', password: '', smtpPassword: '' };
  const cases = [];
  for (const [mode, password, direct] of [
    ['add', '', true],
    ['add', '  ', true],
    ['add', 'x', true],
    ['edit', '', false],
    ['edit', '  ', false],
    ['edit', 'x', true],
  ]) {
    cases.push([mode, password, direct]);
  }
  it.each(cases)('%s with password %j: direct %s', async (mode, password, direct) => {
    const form = { ...editForm, password, smtpPassword: password };
    const { store, names, calls } = setUp(
      {
        imapTestConnectDirect: () => ({ ok: false, message: '❌ IMAP login failed: bad' }),
        imapTestConnect: () => ({ ok: false, message: 'IMAP login failed: bad' }),
        smtpTestConnectDirect: () => ({ ok: true, message: '✅ SMTP OK (127.0.0.1:465)' }),
        smtpTestConnect: () => ({ ok: false, message: '❌ SMTP error (h:1): x' }),
      },
      { accountFormMode: mode, accountForm: form, statusText: 'Ready' },
    );
    await testImapLogin(store);
    await testSmtpLogin(store);
    if (direct) {
      expect(names()).toEqual(['imapTestConnectDirect', 'smtpTestConnectDirect']);
      expect(calls('imapTestConnectDirect')).toEqual([
        { host: 'changed.example', port: 993, username: 'me@example.test', password, useTls: true },
      ]);
      expect(calls('smtpTestConnectDirect')).toEqual([
        { smtpHost: '127.0.0.1', smtpPort: 587, smtpUsername: 'me@example.test', smtpPassword: password, smtpUseTls: true },
      ]);
      expect([store.get().imapTestResult, store.get().smtpTestResult]).toEqual([
        '❌ IMAP login failed: bad',
        '✅ SMTP OK (127.0.0.1:465)',
      ]);
    } else {
      expect(names()).toEqual(['imapTestConnect', 'smtpTestConnect']);
      expect([calls('imapTestConnect'), calls('smtpTestConnect')]).toEqual([[{ accountId: 'a' }], [{ accountId: 'a' }]]);
      // IMAP marks a failure of the stored account; SMTP's text has its own mark.
      expect([store.get().imapTestResult, store.get().smtpTestResult]).toEqual([
        '❌ IMAP login failed: bad',
        '❌ SMTP error (h:1): x',
      ]);
    }
    // Status, form and store untouched.
    expect(store.get().statusText).toBe('Ready');
    expect(store.get().accountForm).toBe(form);
  });

  it('shows "Testing..." while it runs, a rejection with its mark, and drops an answer after the editor opened again', async () => {
    const first = heldAnswer();
    const second = heldAnswer();
    const answers = [first, second];
    const { store } = setUp(
      { imapTestConnectDirect: () => answers.shift().promise, smtpTestConnectDirect: () => Promise.reject('invalid args `smtpPort`') },
      { accountFormMode: 'add', accountForm: filledForm() },
    );
    const stale = testImapLogin(store);
    expect(store.get().imapTestResult).toBe('Testing...');
    openEditAccountModal(store, A);
    store.set((state) => ({ accountForm: { ...state.accountForm, password: 'x' } }));
    const fresh = testImapLogin(store);
    first.resolve({ ok: true, message: '✅ IMAP login successful' });
    await stale;
    expect(store.get().imapTestResult).toBe('Testing...');
    second.resolve({ ok: false, message: '❌ IMAP login failed: no' });
    await fresh;
    expect(store.get().imapTestResult).toBe('❌ IMAP login failed: no');
    openAddAccountModal(store);
    await testSmtpLogin(store);
    expect(store.get().smtpTestResult).toBe('❌ invalid args `smtpPort`');
  });
});

describe('save', () => {
  it('adds with the thirteen keys as typed, closes, empties both passwords and makes a first account active', async () => {
    const form = { ...filledForm(), label: ' Home ', displayName: 'Me', signature: 'Bye' };
    const { store, calls, names } = setUp(
      { accountAdd: () => ({ ok: true, message: 'Account saved' }), accountList: () => ({ ok: true, message: 'x', accounts: [A] }) },
      { accountFormMode: 'add', accountForm: form, editorModal: 'account' },
    );
    const saving = saveAccount(store);
    expect([store.get().statusText, store.get().accountSaving]).toEqual(['Saving account...', true]);
    await saving;
    expect(calls('accountAdd')).toEqual([
      {
        label: ' Home ', host: '127.0.0.1', port: 993, username: 'me@example.test', password: 'pw', useTls: true,
        smtpHost: '127.0.0.1', smtpPort: 587, smtpUsername: 'me@example.test', smtpPassword: 'spw', smtpUseTls: true,
        displayName: 'Me', signature: 'Bye',
      },
    ]);
    expect(names()).toEqual(['accountAdd', 'accountList']);
    const state = store.get();
    expect([state.statusText, state.editorModal, state.accountSaving, state.activeAccountId]).toEqual(['Account saved', 'none', false, 'a']);
    expect([state.accountForm.password, state.accountForm.smtpPassword, state.accountForm.label]).toEqual(['', '', ' Home ']);
    expect(state.accounts).toEqual([A]);
  });

  it.each([
    ['', '', null, null],
    ['new', '', 'new', null],
    ['', 'snew', null, 'snew'],
  ])('updates with id; passwords %j, %j are sent as %j, %j', async (password, smtpPassword, sent, smtpSent) => {
    const form = { ...filledForm(), id: 'a', password, smtpPassword };
    const { store, calls } = setUp(
      { accountUpdate: () => ({ ok: true, message: 'Account updated' }) },
      { accountFormMode: 'edit', accountForm: form, editorModal: 'account' },
    );
    await saveAccount(store);
    const [args] = calls('accountUpdate');
    expect(Object.keys(args)).toEqual([
      'id', 'label', 'host', 'port', 'username', 'password', 'useTls', 'smtpHost', 'smtpPort', 'smtpUsername',
      'smtpPassword', 'smtpUseTls', 'displayName', 'signature',
    ]);
    expect([args.id, args.password, args.smtpPassword]).toEqual(['a', sent, smtpSent]);
    expect(store.get().statusText).toBe('Account updated');
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'Account save failed: disk full' }), 'Account save failed: disk full'],
    ['rejected', () => Promise.reject('invalid args `port` for command `accountAdd`: too big'),
      'Account save failed(invoke): invalid args `port` for command `accountAdd`: too big'],
  ])('%s leaves the editor as it was', async (_what, answer, status) => {
    const form = filledForm();
    const { store, names } = setUp({ accountAdd: answer }, { accountFormMode: 'add', accountForm: form, editorModal: 'account' });
    await saveAccount(store);
    const state = store.get();
    expect([state.statusText, state.editorModal, state.accountForm, state.accountSaving]).toEqual([status, 'account', form, false]);
    expect(names()).toEqual(['accountAdd']);
  });

  it('a second Save while one runs sends nothing; an editor opened meanwhile stays with its passwords', async () => {
    const held = heldAnswer();
    const { store, names } = setUp({ accountAdd: () => held.promise }, { accountFormMode: 'add', accountForm: filledForm(), editorModal: 'account' });
    const saving = saveAccount(store);
    await saveAccount(store);
    expect(names()).toEqual(['accountAdd']);
    openEditAccountModal(store, B);
    store.set((state) => ({ accountForm: { ...state.accountForm, password: 'typed' } }));
    held.resolve({ ok: true, message: 'Account saved' });
    await saving;
    expect([store.get().editorModal, store.get().accountForm.password, store.get().accountForm.id]).toEqual(['account', 'typed', 'b']);
    expect(names()).toEqual(['accountAdd', 'accountList']);
  });
});

describe('moves', () => {
  it.each([
    ['up', 0, ['a', 'b', 'c'], false],
    ['up', 1, ['b', 'a', 'c'], true],
    ['up', 2, ['a', 'c', 'b'], true],
    ['down', 0, ['b', 'a', 'c'], true],
    ['down', 1, ['a', 'c', 'b'], true],
    ['down', 2, ['a', 'b', 'c'], false],
  ])('%s from %d gives %j', async (direction, index, order, sent) => {
    const { store, calls } = setUp({ accountReorder: () => ({ ok: true, message: 'Accounts reordered' }) }, { accounts: [A, B, C] });
    const moving = (direction === 'up' ? moveAccountUp : moveAccountDown)(store, index);
    // Swapped at once, before the answer.
    expect(store.get().accounts.map((a) => a.id)).toEqual(order);
    await moving;
    expect(calls('accountReorder')).toEqual(sent ? [{ ids: order }] : []);
    expect(store.get().statusText).toBe(sent ? 'Accounts reordered' : 'Ready');
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'Failed to commit reorder: busy' }), 'Failed to commit reorder: busy'],
    ['rejected', () => Promise.reject('gone'), 'Reorder failed: gone'],
  ])('%s reloads the stored order', async (_what, answer, status) => {
    const { store, names } = setUp({ accountReorder: answer }, { accounts: [A, B, C] });
    await moveAccountDown(store, 0);
    expect(names()).toEqual(['accountReorder', 'accountList']);
    expect([store.get().statusText, store.get().accounts.map((a) => a.id)]).toEqual([status, ['a', 'b', 'c']]);
  });
});

describe('delete', () => {
  const open = (store, id) => {
    openDeleteModal(store, id);
    store.set({ deleteConfirmChecked: true });
  };

  it('opening clears the tick; confirming unticked only asks for it', async () => {
    const { store, names } = setUp({}, { deleteConfirmChecked: true });
    openDeleteModal(store, 'a');
    expect([store.get().deleteConfirmChecked, store.get().accountDeleteConfirmOpen, store.get().pendingDeleteAccountId]).toEqual([false, true, 'a']);
    await confirmAccountDelete(store);
    expect(store.get().statusText).toBe('Please check the confirmation box');
    expect(names()).toEqual([]);
  });

  it.each([
    ['the active account', 'a', 'b'],
    ['another account', 'b', 'a'],
  ])('ok: deleting %s closes the dialog and leaves %s active', async (_what, id, active) => {
    const left = [A, B, C].filter((a) => a.id !== id);
    const { store, calls } = setUp(
      { accountDelete: () => ({ ok: true, message: 'Account deleted' }), accountList: () => ({ ok: true, message: 'x', accounts: left }) },
      { accounts: [A, B, C], activeAccountId: 'a' },
    );
    open(store, id);
    const deleting = confirmAccountDelete(store);
    expect(store.get().statusText).toBe('Deleting account...');
    await deleting;
    expect(calls('accountDelete')).toEqual([{ id }]);
    const state = store.get();
    expect([state.statusText, state.accountDeleteConfirmOpen, state.activeAccountId, state.accounts]).toEqual(['Account deleted', false, active, left]);
  });

  it('deleting the only account leaves none active', async () => {
    const { store } = setUp(
      { accountDelete: () => ({ ok: true, message: 'Account deleted' }), accountList: () => ({ ok: true, message: 'x', accounts: [] }) },
      { accounts: [A], activeAccountId: 'a' },
    );
    open(store, 'a');
    await confirmAccountDelete(store);
    expect([store.get().activeAccountId, store.get().accounts]).toEqual(['', []]);
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'Account delete failed: locked' }), 'Account delete failed: locked'],
    ['rejected', () => Promise.reject('boom'), 'Account delete failed(invoke): boom'],
  ])('%s keeps the dialog open and ticked', async (_what, answer, status) => {
    const { store, names } = setUp({ accountDelete: answer }, { activeAccountId: 'a' });
    open(store, 'a');
    await confirmAccountDelete(store);
    const state = store.get();
    expect([state.statusText, state.accountDeleteConfirmOpen, state.deleteConfirmChecked, state.activeAccountId]).toEqual([status, true, true, 'a']);
    expect(names()).toEqual(['accountDelete']);
  });
});

it('opening for editing fills the form from the account with both passwords empty; adding restores the defaults', () => {
  const { store } = setUp({}, { imapTestResult: '✅', smtpTestResult: '❌' });
  openEditAccountModal(store, { ...A, display_name: undefined, signature: 'S' });
  expect(store.get().accountForm).toEqual({
    id: 'a', label: 'A', displayName: '', host: '127.0.0.1', port: 993, username: 'a@example.test', password: '',
    useTls: true, smtpHost: '127.0.0.1', smtpPort: 465, smtpUsername: 'a@example.test', smtpPassword: '', smtpUseTls: true,
    signature: 'S',
  });
  expect([store.get().accountFormMode, store.get().editorModal, store.get().imapTestResult, store.get().smtpTestResult]).toEqual(['edit', 'account', '', '']);
  openAddAccountModal(store);
  expect([store.get().accountFormMode, store.get().accountForm]).toEqual(['add', newAccountForm()]);
});
