import { describe, expect, it } from 'vitest';
import { domainOfAddress } from '../../../shared/addresses.js';
import { attachmentLabel, mailboxOf, openMailboxOf, unsubscribeLinkIn } from './rules.js';

describe('attachment label', () => {
  it.each([
    [{ filename: 'a.pdf', sizeBytes: 1536 }, '📎 a.pdf (2 KB)'],
    [{ filename: 'a.pdf', sizeBytes: 400 }, '📎 a.pdf (400 B)'],
    [{ filename: 'a.pdf', sizeBytes: 512 }, '📎 a.pdf (512 B)'],
    [{ filename: 'a.pdf', sizeBytes: 1023 }, '📎 a.pdf (1023 B)'],
    [{ filename: 'a.pdf', sizeBytes: 1024 }, '📎 a.pdf (1 KB)'],
    [{ filename: 'a.pdf', sizeBytes: 0 }, '📎 a.pdf (0 B)'],
    [{ filename: '', sizeBytes: 2048 }, '📎 (unnamed) (2 KB)'],
    [{ sizeBytes: 'x' }, '📎 (unnamed) (0 B)'],
  ])('%j → %s', (attachment, label) => expect(attachmentLabel(attachment)).toBe(label));
});

describe('unsubscribe link', () => {
  it.each([
    ['📧 UNSUBSCRIBE LINK FOUND:\nhttps://list.example.test/u?id=1\n\nOpen it.', 'https://list.example.test/u?id=1'],
    ['see http://x.test/a).', 'http://x.test/a'],
    ['<https://x.test/a>.', 'https://x.test/a'],
    ['end https://x.test/a...', 'https://x.test/a'],
    ['first https://a.test then http://b.test', 'https://a.test'],
    ['HTTPS://x.test is not matched', null],
    ['📧 UNSUBSCRIBE EMAIL FOUND:\nSend email to: leave@x.test', null],
    ['https://', null],
    ['', null],
  ])('%j → %s', (text, link) => expect(unsubscribeLinkIn(text)).toBe(link));
});

describe('mailboxes', () => {
  it.each([
    [' Work ', 'INBOX', 'Work'],
    [undefined, ' Sent ', 'Sent'],
    ['', '', 'INBOX'],
    [null, undefined, 'INBOX'],
  ])('given %j, selected %j → %s', (given, selected, box) => expect(mailboxOf(given, selected)).toBe(box));

  it.each([
    [{ openMessage: { mailbox: 'Work' }, openMessageKey: 'a:INBOX:1', selectedMailbox: 'X' }, 'Work'],
    [{ openMessage: { mailbox: '' }, openMessageKey: 'a:Lists:1', selectedMailbox: 'X' }, 'Lists'],
    [{ openMessage: null, openMessageKey: '', selectedMailbox: 'X' }, 'X'],
  ])('the open message mailbox of %j is %s', (state, box) => expect(openMailboxOf(state)).toBe(box));
});

describe('vendor domain', () => {
  it.each([
    ['ann@mail.example.test', 'mail.example.test'],
    ['a@b@c', 'b'],
    ['no-at-sign', ''],
    ['', ''],
    ['trailing@', ''],
  ])('%j → %j', (address, domain) => expect(domainOfAddress(address)).toBe(domain));
});
