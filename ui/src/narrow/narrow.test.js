// The narrow layout's pure parts: short dates, the touch decision, back
// navigation and panel places, the search, the reply fields and the
// account editor's form.
import { describe, expect, it } from 'vitest';
import { formatShortMessageDate } from './dates.js';
import { selectAccountFromDrawer } from './handlers.js';
import { sortedFolderEntries } from './MobileDrawer.jsx';
import { goBackFrom, panelOffsets, touchGesture } from './navigation.js';
import { narrowReplyFields, rowBackground, searchHeaders } from './rows.js';
import { accountUpdateArgs, canSaveAccount, formFromAccount, portFromText } from './settings/accountForm.js';
import { createAppStore } from '../app/store.js';
import { darkThemeDefaults, lightThemeDefaults } from '../theme/theme.js';

describe('formatShortMessageDate', () => {
  // A Wednesday, 10:30 in the local time zone (no clock change within the
  // fortnight before it in the zones tests run in).
  const now = new Date(2026, 2, 11, 10, 30).getTime();
  const hoursAgo = (hours) => new Date(now - hours * 3600000).toISOString();
  it.each([
    ['2 hours ago', hoursAgo(2), 'Yesterday', '8:30 AM'],
    ['14 hours ago, on the previous calendar day', hoursAgo(14), 'Yesterday', '8:30 PM'],
    ['an RFC 2822 date after midnight', 'Wed, 11 Mar 2026 00:07:00', 'Yesterday', '12:07 AM'],
    ['25 hours ago', hoursAgo(25), 'Yesterday', 'Yesterday'],
    ['25 hours ago in Spanish', hoursAgo(25), 'Ayer', 'Ayer'],
    ['3 days ago', hoursAgo(72), 'Yesterday', 'Sun'],
    ['6 days and 23 hours ago', hoursAgo(6 * 24 + 23), 'Ayer', 'Wed'],
    ['10 days ago, in Spanish still US English', hoursAgo(240), 'Ayer', 'Mar 1'],
    ['a month earlier', '2026-01-05T12:00:00', 'Yesterday', 'Jan 5'],
    ['an hour in the future (day -1)', hoursAgo(-1), 'Yesterday', 'Wed'],
    ['three days in the future', hoursAgo(-72), 'Yesterday', 'Sat'],
    ['unreadable', 'not a date', 'Yesterday', 'not a date'],
    ['empty', '', 'Yesterday', ''],
  ])('%s', (_name, text, yesterday, expected) => {
    expect(formatShortMessageDate(text, yesterday, now)).toBe(expected);
  });

  it('writes the time with a plain space before AM/PM and no leading zero', () => {
    expect(formatShortMessageDate('2026-03-11T00:05:00', 'Yesterday', now)).toBe('12:05 AM');
    expect(formatShortMessageDate('2026-03-11T10:00:00', 'Yesterday', now)).toBe('10:00 AM');
    expect(formatShortMessageDate('2026-03-10T12:45:00', 'Yesterday', now)).toBe('12:45 PM');
  });
});

describe('touch gestures', () => {
  const base = { view: 'list', refreshing: false, triggered: false };
  it.each([
    ['pull of 90 px in the list', { dx: 0, dy: 90 }, 'refresh'],
    ['pull of exactly 80 px', { dx: 0, dy: 80 }, null],
    ['pull while a refresh runs', { dx: 0, dy: 90, refreshing: true }, null],
    ['pull already triggered in this touch sequence', { dx: 0, dy: 90, triggered: true }, null],
    ['diagonal pull, more down than sideways', { dx: 60, dy: 90 }, 'refresh'],
    ['pull in the message view', { dx: 0, dy: 120, view: 'message' }, null],
    ['right swipe of 60 px in the message view', { dx: 60, dy: 5, view: 'message' }, 'back'],
    ['right swipe of exactly 50 px', { dx: 50, dy: 0, view: 'message' }, null],
    ['right swipe in the list (back does nothing there)', { dx: 60, dy: 0 }, 'back'],
    ['left swipe', { dx: -80, dy: 0, view: 'message' }, null],
    ['right swipe while the pull is blocked', { dx: 70, dy: 10, refreshing: true, view: 'account-edit' }, 'back'],
    ['more vertical than horizontal, upwards', { dx: 60, dy: -90, view: 'message' }, null],
  ])('%s', (_name, input, expected) => {
    expect(touchGesture({ ...base, ...input })).toBe(expected);
  });
});

describe('views and panels', () => {
  it.each([
    ['message', { view: 'list', clearMessage: true }],
    ['account-edit', { view: 'settings-detail', settingsTab: 'accounts' }],
    ['settings-detail', { view: 'settings' }],
    ['settings', { view: 'list' }],
    ['list', null],
  ])('back from %s', (view, expected) => {
    expect(goBackFrom(view)).toEqual(expected);
  });

  it.each([
    ['list', { list: 0, message: 1, settingsMenu: 1, settingsPage: 1, accountEditor: 1 }],
    ['message', { list: -1, message: 0, settingsMenu: 1, settingsPage: 1, accountEditor: 1 }],
    ['settings', { list: -1, message: 1, settingsMenu: 0, settingsPage: 1, accountEditor: 1 }],
    ['settings-detail', { list: -1, message: 1, settingsMenu: -1, settingsPage: 0, accountEditor: 1 }],
    ['account-edit', { list: -1, message: 1, settingsMenu: -1, settingsPage: -1, accountEditor: 0 }],
  ])('panels in %s', (view, expected) => {
    expect(panelOffsets(view)).toEqual(expected);
  });
});

describe('list rows', () => {
  const headers = [
    { uid: 3, from: 'Alice Example <alice@example.test>', subject: 'Quarterly REPORT', date: 'Mon, 9 Mar 2026 10:00:00 +0000', seen: false },
    { uid: 2, from: 'bob@example.test', subject: 'lunch', date: 'Tue, 10 Mar 2026 10:00:00 +0000', seen: true },
    { uid: 1, from: 'Carol', subject: '', date: 'Wed, 11 Mar 2026 10:00:00 +0000', seen: true },
  ];
  it.each([
    ['', [3, 2, 1]],
    ['ALICE', [3]],
    ['report', [3]],
    ['Lunch', [2]],
    ['example.test', [3, 2]],
    ['Mar 2026', []],
    ['zzz', []],
  ])('search %j keeps %j', (search, uids) => {
    expect(searchHeaders(headers, search).map((header) => header.uid)).toEqual(uids);
  });

  it('keeps the same list for an empty search', () => {
    expect(searchHeaders(headers, '')).toBe(headers);
  });

  it.each([
    [{ uid: 3, seen: false }, 3, '#f1f5ff', '#1a3a5a'],
    [{ uid: 3, seen: true }, 3, '#f1f5ff', '#1a3a5a'],
    [{ uid: 2, seen: true }, 3, '#f9f9f9', '#252525'],
    [{ uid: 2, seen: false }, undefined, '#fffff0', '#1e1e1e'],
  ])('row %j with %j shown is %s, or %s in the dark preset', (header, shownUid, light, dark) => {
    expect(rowBackground(header, shownUid, lightThemeDefaults)).toBe(light);
    expect(rowBackground(header, shownUid, darkThemeDefaults)).toBe(dark);
  });

  it.each([
    ['Hello', 'Re: Hello'],
    ['Re: Hello', 'Re: Hello'],
    ['RE: Hello', 'Re: RE: Hello'],
    ['Re:Hello', 'Re:Hello'],
    ['', 'Re: '],
  ])('a reply to %j has the subject %j and nothing but To', (subject, expected) => {
    expect(narrowReplyFields({ from: 'Alice <alice@example.test>', subject, cc: 'x@example.test', body_html: '<p>x</p>' })).toEqual({
      composeTo: 'Alice <alice@example.test>',
      composeSubject: expected,
      composeCc: '',
      composeBcc: '',
      composeReplyTo: '',
      composeHtml: '',
      composeInReplyTo: '',
      composeReferences: '',
      composeOpen: true,
    });
  });

  it('lists the folders by label, then Unsorted for the inbox', () => {
    const folders = [
      { value: 'Work', label: 'Work' },
      { value: 'news', label: 'Newsletters' },
      { value: 'Bills', label: 'bills' },
    ];
    expect(sortedFolderEntries(folders, 'Unsorted').map((entry) => entry.value)).toEqual(['Bills', 'news', 'Work', 'INBOX']);
  });
});

describe('choosing an account in the drawer', () => {
  const filled = () =>
    createAppStore({
      activeAccountId: 'a1',
      loadedHeaders: [{ uid: 1 }],
      selectedKeys: { 'a1:INBOX:1': true },
      openMessageKey: 'a1:INBOX:1',
      openMessage: { uid: 1 },
      selectedMailbox: 'Archive',
      selectedFolder: 'Work',
    });

  it('keeps everything for the active account', () => {
    const store = filled();
    const before = store.get();
    selectAccountFromDrawer(store, 'a1');
    expect(store.get()).toBe(before);
  });

  it('empties the list, ticks and open message before the account changes', () => {
    const store = filled();
    store.refs.openMessageKey = 'a1:INBOX:1';
    const seen = [];
    store.subscribe(() => seen.push(store.get()));
    selectAccountFromDrawer(store, 'a2');
    const state = store.get();
    expect(state).toMatchObject({
      activeAccountId: 'a2',
      loadedHeaders: [],
      selectedKeys: {},
      openMessageKey: '',
      openMessage: null,
      selectedMailbox: 'INBOX',
      selectedFolder: 'INBOX',
    });
    expect(store.refs.openMessageKey).toBe('');
    // The account changes last: every earlier step still saw the old one.
    expect(seen.slice(0, -1).every((step) => step.activeAccountId === 'a1')).toBe(true);
    expect(seen[0].loadedHeaders).toEqual([]);
  });
});

describe('the account editor form', () => {
  const account = {
    id: 'acc-1',
    label: 'Home',
    host: '127.0.0.1',
    port: 993,
    username: 'home@example.test',
    use_tls: true,
    smtp_host: '127.0.0.2',
    smtp_port: 465,
    smtp_username: 'home-out@example.test',
    smtp_use_tls: false,
    display_name: null,
  };

  it('opens with the stored values, blank texts where missing and empty passwords', () => {
    expect(formFromAccount(account)).toEqual({
      label: 'Home',
      host: '127.0.0.1',
      port: 993,
      username: 'home@example.test',
      password: '',
      useTls: true,
      smtpHost: '127.0.0.2',
      smtpPort: 465,
      smtpUsername: 'home-out@example.test',
      smtpPassword: '',
      smtpUseTls: false,
      displayName: '',
      signature: '',
    });
  });

  it.each([
    ['', '', null, null],
    ['imap-secret', '', 'imap-secret', null],
    ['', 'smtp-secret', null, 'smtp-secret'],
    [' ', 'x', ' ', 'x'],
  ])('passwords %j / %j are sent as %j / %j', (password, smtpPassword, sent, smtpSent) => {
    const args = accountUpdateArgs('acc-1', { ...formFromAccount(account), password, smtpPassword });
    expect(Object.keys(args)).toEqual([
      'id', 'label', 'host', 'port', 'username', 'password', 'useTls',
      'smtpHost', 'smtpPort', 'smtpUsername', 'smtpPassword', 'smtpUseTls', 'displayName', 'signature',
    ]);
    expect(args).toMatchObject({ id: 'acc-1', label: 'Home', port: 993, smtpPort: 465, password: sent, smtpPassword: smtpSent });
  });

  it.each([
    ['', 0],
    ['  ', 0],
    ['993', 993],
    ['25', 25],
  ])('port text %j holds %j', (text, port) => {
    expect(portFromText(text)).toBe(port);
  });

  it.each([
    [{}, false, true],
    [{}, true, false],
    [{ label: '' }, false, false],
    [{ host: '' }, false, false],
    [{ username: '' }, false, false],
    [{ smtpHost: '', smtpUsername: '', port: 0 }, false, true],
  ])('Save with %j while saving=%j is enabled: %j', (change, saving, enabled) => {
    expect(canSaveAccount({ ...formFromAccount(account), ...change }, saving)).toBe(enabled);
  });
});
