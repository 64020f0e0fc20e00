// The date and address helpers the features share.
import { describe, expect, it } from 'vitest';
import { extractEmailAddress } from './addresses.js';
import { formatMessageDate } from './dates.js';

describe('formatMessageDate and extractEmailAddress', () => {
  it.each([
    ['', ''],
    [undefined, ''],
    ['not a date', 'not a date'],
  ])('formatMessageDate(%j) is %j', (text, shown) => {
    expect(formatMessageDate(text)).toBe(shown);
  });

  it('formats a parsed date with year, short month, two-digit day, hour and minute on a 12-hour clock', () => {
    const expected = new Date('Tue, 02 Jul 2024 15:04:00 +0000').toLocaleString(undefined, {
      year: 'numeric', month: 'short', day: '2-digit', hour: 'numeric', minute: '2-digit', hour12: true,
    });
    expect(formatMessageDate('Tue, 02 Jul 2024 15:04:00 +0000')).toBe(expected);
    expect(expected).toMatch(/2024/);
  });

  it.each([
    ['Ana Ruiz <ana@example.org>', 'ana@example.org'],
    ['  bo@example.org ', 'bo@example.org'],
    ['"Shop" <  news@shop.example  >', 'news@shop.example'],
    ['<not an address>', 'not an address'],
    ['No address here ', 'No address here'],
    ['mail me: x.y+z@sub.example.co.uk, ok', 'x.y+z@sub.example.co.uk'],
    ['a <b@c.de> <e@f.gh>', 'b@c.de'],
    [undefined, ''],
    [null, ''],
  ])('extractEmailAddress(%j) is %j', (text, address) => {
    expect(extractEmailAddress(text)).toBe(address);
  });
});
