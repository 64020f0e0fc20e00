// Shared by the mailbox view's browser tests and bench: the test Dovecot's
// mailbox-view user (emptied, seeded with doveadm or one MULTIAPPEND, read
// back with doveadm), its account stored through the driver, headers made
// up for the stand-in host, and the idle events it sends.
import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { connect } from 'node:tls';
import { readFileSync } from 'node:fs';
import { accountArgs } from './support.mjs';

export const MAIL_USER = 'mailbox-view';

export const mailServers = () => process.env.VANTARO_MAIL_SERVERS === '1';

// The skip option of a test that needs the test mail servers: under CI a
// missing server fails the run instead.
export function skipWithoutMailServers() {
  if (mailServers()) return false;
  if (process.env.CI) throw new Error('mail test servers are not running (scripts/test-servers.sh)');
  return 'mail test servers are not running: scripts/test-servers.sh start DIR; source DIR/env.sh';
}

const env = (name) => {
  const value = process.env[name];
  if (value === undefined) throw new Error(`${name} is not set (source the test servers' env.sh)`);
  return value;
};

export const mailPassword = () => env('VANTARO_IMAP_EXTRA_PASSWORD');

export function doveadm(...args) {
  return execFileSync('doveadm', ['-c', env('VANTARO_DOVECOT_CONF'), ...args], { encoding: 'utf8', input: '' });
}

// Every mailbox but INBOX removed, INBOX emptied.
export function resetMail(user = MAIL_USER) {
  for (const name of doveadm('mailbox', 'list', '-u', user).split('\n')) {
    if (name && name !== 'INBOX') doveadm('mailbox', 'delete', '-u', user, '-s', name);
  }
  doveadm('expunge', '-u', user, 'mailbox', 'INBOX', 'all');
}

export function createMailbox(name, user = MAIL_USER) {
  doveadm('mailbox', 'create', '-u', user, name);
}

export function message({ subject, from = 'Sender <sender@example.org>', date = 'Mon, 1 Jan 2024 10:00:00 +0000', body = 'Hello', id, html = false }) {
  const type = html ? 'MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n' : '';
  return (
    `From: ${from}\r\nTo: ${MAIL_USER}@example.test\r\nSubject: ${subject}\r\nDate: ${date}\r\n` +
    `Message-ID: <${id ?? subject.replace(/\W+/g, '-')}@example.org>\r\n${type}\r\n${body}\r\n`
  );
}

// Stores one message the way a delivery does.
export function deliver(mailbox, fields, user = MAIL_USER) {
  execFileSync('doveadm', ['-c', env('VANTARO_DOVECOT_CONF'), 'save', '-u', user, '-m', mailbox], { input: message(fields) });
}

// {uid: {flags, subject}} of a mailbox as the server holds it.
export function serverMessages(mailbox, user = MAIL_USER) {
  const out = {};
  const text = doveadm('fetch', '-u', user, 'uid flags hdr.subject', 'mailbox', mailbox, 'all');
  for (const record of text.split('\f\n')) {
    const fields = {};
    for (const line of record.split('\n')) {
      const at = line.indexOf(': ');
      if (at > 0) fields[line.slice(0, at)] = line.slice(at + 2);
      else if (line.endsWith(':')) fields[line.slice(0, -1)] = '';
    }
    if (fields.uid) {
      out[Number(fields.uid)] = {
        flags: (fields.flags ?? '').split(' ').filter((flag) => flag !== '' && flag !== '\\Recent'),
        subject: fields['hdr.subject'],
      };
    }
  }
  return out;
}

// Appends the messages to `mailbox` in one MULTIAPPEND (thousands a second).
export async function multiappend(mailbox, messages, user = MAIL_USER) {
  const socket = connect({
    host: env('VANTARO_IMAP_HOST'),
    port: Number(env('VANTARO_IMAP_PORT')),
    ca: readFileSync(env('SSL_CERT_FILE')),
  });
  let received = '';
  socket.setEncoding('utf8');
  socket.on('data', (chunk) => {
    received += chunk;
  });
  const waitFor = async (pattern) => {
    while (!pattern.test(received)) await once(socket, 'data');
    const match = received.match(pattern);
    received = '';
    return match[0];
  };
  await once(socket, 'secureConnect');
  await waitFor(/^\* OK.*\r\n/m);
  socket.write(`a LOGIN "${user}" "${mailPassword()}"\r\n`);
  if (!(await waitFor(/^a (OK|NO|BAD).*\r\n/m)).startsWith('a OK')) throw new Error('LOGIN failed');
  const parts = [`b APPEND "${mailbox}"`];
  for (const text of messages) parts.push(` {${Buffer.byteLength(text)}+}\r\n${text}`);
  socket.write(`${parts.join('')}\r\n`);
  const done = await waitFor(/^b (OK|NO|BAD).*\r\n/m);
  socket.end('c LOGOUT\r\n');
  if (!done.startsWith('b OK')) throw new Error(`APPEND failed: ${done}`);
}

// Stores the account of the mailbox-view user; resolves with its id.
export async function storeMailAccount(server, label = 'Mail', user = MAIL_USER) {
  const args = {
    ...accountArgs(label, user),
    host: env('VANTARO_IMAP_HOST'),
    port: Number(env('VANTARO_IMAP_PORT')),
    password: mailPassword(),
  };
  const { value } = await server.call('accountAdd', args);
  if (value?.ok !== true) throw new Error(`accountAdd failed: ${JSON.stringify(value)}`);
  const list = await server.call('accountList', {});
  return list.value.accounts.find((account) => account.label === label).id;
}

// `count` headers as the back end lists them (newest UID first).
export function scriptedHeaders(count, { folder = 'INBOX', seenEvery = 3, flaggedEvery = 7 } = {}) {
  const headers = [];
  for (let uid = count; uid >= 1; uid -= 1) {
    headers.push({
      uid,
      subject: `Subject number ${uid}`,
      from: `Sender ${uid % 97} <sender${uid % 97}@example.org>`,
      date: `Mon, ${1 + (uid % 28)} Jan 2024 10:${String(uid % 60).padStart(2, '0')}:00 +0000`,
      seen: uid % seenEvery === 0,
      flagged: uid % flaggedEvery === 0,
      folder,
    });
  }
  return headers;
}

export const headerAnswer = (headers, mailbox = 'INBOX', message = `Loaded ${headers.length} headers`) => ({
  ok: true,
  message,
  mailbox,
  headers,
});

// A message as imapFetchMessage answers it, plain text unless `fields`
// say otherwise.
export const openedMessage = (fields = {}) => ({
  ok: true,
  message: 'Loaded message (cached)',
  mailbox: 'INBOX',
  uid: 1,
  subject: 'Subject 1',
  from: 'Person 1 <p1@example.org>',
  to: 'me@home.test',
  cc: '',
  date: 'Mon, 1 Jan 2024 10:00:00 +0000',
  body: 'Hello',
  body_html: '',
  has_html: false,
  raw_source: '',
  security_score: 0,
  security_level: 'safe',
  security_reasons: [],
  attachments: [],
  ...fields,
});

// The stand-in's answers for a mail account on no server: its mailboxes,
// its headers (listed again from the cache) and the message it opens.
export const scriptedMailRules = ({ headers, mailboxes, opened, cachedMessage }) => ({
  imapIdleStart: { value: null },
  imapIdleStop: { value: null },
  imapListMailboxes: { value: { ok: true, message: `Found ${mailboxes.length} mailboxes`, mailboxes } },
  imapFetchHeaders: { value: headerAnswer(headers) },
  imapPrefetchRawSources: { value: { ok: true, message: 'All messages already classified' } },
  imapLoadCachedHeaders: { value: headerAnswer(headers, 'INBOX', cachedMessage) },
  reclassifyInboxCachedMessages: { value: { ok: true, message: 'Reclassified 0 inbox messages' } },
  reclassifyStaleCachedMessages: { value: { ok: true, message: 'Reclassified 0 stale messages' } },
  imapFetchMessage: { value: opened },
});
