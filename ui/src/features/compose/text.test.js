import { describe, expect, it } from 'vitest';
import { htmlToPlainText } from './htmlToPlainText.js';
import { forwardBlock, replyQuote, withSignature } from './builders.js';
import { applySuggestion, contactSuggestionList, contactSuggestions } from './suggestions.js';

describe('htmlToPlainText', () => {
  it.each([
    ['two divs', '<div>Hello</div><div>World</div>', 'Hello\nWorld'],
    ['three p, the middle one empty', '<p>a</p><p></p><p>b</p>', 'a\nb'],
    ['div, three br, div', '<div>a</div><br><br><br><div>b</div>', 'a\n\nb'],
    ['a first line outside any block', 'Hello<div>World</div>', 'Hello\nWorld'],
    ['a first line, then blocks holding only a break', 'Hi<div><br></div><div>there</div>', 'Hi\n\nthere'],
    [
      'trailing spaces before a line feed, four br',
      'first<br>second   <br><br><br><br>third',
      'first\nsecond\n\nthird',
    ],
    ['list items', '<ul><li>one</li><li>two</li></ul>', 'one\ntwo'],
    ['tabs and a carriage return before a break', 'a\t \r<br>b', 'a\n\nb'],
    ['only markup without text', '<br>', ''],
    ['nothing', undefined, ''],
    ['entities and inline markup', '<b>x</b> &amp; <i>y</i>', 'x & y'],
  ])('%s', (_name, html, text) => {
    expect(htmlToPlainText(html)).toBe(text);
  });

  it('loads nothing while it reads the HTML', () => {
    // The inert document has no window: no image request can start.
    expect(htmlToPlainText('<img src="http://127.0.0.1:9/x.png">a')).toBe('a');
  });
});

describe('the plain text of a reply or forward', () => {
  const account = { signature: 'Best,\nAnn' };
  const message = (body, extra = {}) => ({ from: 'Bo <bo@x.test>', date: 'Thu, 1 Jan 2026', body, has_html: false, ...extra });
  const reply = (msg, typed = 'Sounds good.') => `${typed}${withSignature(account, replyQuote(msg, 14))}`;

  it('quotes each line behind "> " and sets the signature off by a "-- " line', () => {
    expect(htmlToPlainText(reply(message('Can we all meet\n\non Friday?')), account)).toBe(
      'Sounds good.\n-- \nBest,\nAnn\n\nOn Thu, 1 Jan 2026, Bo <bo@x.test> wrote:\n> Can we all meet\n>\n> on Friday?',
    );
  });

  it('a new message typed below its signature gets no separator, one typed above it does', () => {
    expect(htmlToPlainText('<div>Best,<br>Ann</div><br><br>Hello', account)).toBe('Best,\nAnn\n\nHello');
    expect(htmlToPlainText('Hello<div>Best,<br>Ann</div><br><br>', account)).toBe('Hello\n-- \nBest,\nAnn');
  });

  it('quotes a quote inside the quoted HTML behind "> > "', () => {
    const html = message('', {
      has_html: true,
      body_html: '<p>Yes.</p><blockquote><p>Shall we?</p><p>Friday</p></blockquote><p>Bo</p>',
    });
    expect(htmlToPlainText(replyQuote(html, 14))).toBe(
      'On Thu, 1 Jan 2026, Bo <bo@x.test> wrote:\n> Yes.\n> > Shall we?\n> > Friday\n> Bo',
    );
  });

  it('quotes the forwarded body under its header lines', () => {
    const text = htmlToPlainText(forwardBlock(message('Hello\nthere', { subject: 'Hi' }), 14));
    expect(text).toBe(
      '---------- Forwarded message ---------\nFrom: Bo <bo@x.test>\nDate: Thu, 1 Jan 2026\nSubject: Hi\n\n> Hello\n> there',
    );
  });

  it.each([
    ['no signature given', undefined, 'Hi\nBest,\nAnn'],
    ['a signature the user changed', { signature: 'Cheers' }, 'Hi\nBest,\nAnn'],
    ['a signature found only inside the quote', { signature: 'Bo' }, 'Hi\nBest,\nAnn'],
    ['typed text holding the separator mark', account, 'Hi\n-- \nBest,\nAnn'],
    ['text typed below the signature', account, 'Hi\nBest,\nAnn\nmore', '<div>more</div>'],
  ])('%s', (_name, options, text, below = '') => {
    const html = `Hi\uE000<div>Best,<br>Ann</div>${below}<br><br><div>On X wrote:</div><blockquote><div>Bo</div></blockquote>`;
    expect(htmlToPlainText(html, options)).toBe(`${text}\n\nOn X wrote:\n> Bo`);
  });
});

describe('contact suggestions', () => {
  const contacts = [
    { first_name: 'Ann', last_name: 'Lee', email: 'ann@x.test' },
    { first_name: 'Albert', last_name: '', email: 'al@x.test' },
    { business_name: 'No Mail Co', email: '' },
  ];
  const list = contactSuggestionList(contacts);

  it('builds name and e-mail from every contact, with or without e-mail', () => {
    expect(list).toEqual([
      { name: 'Ann Lee', email: 'ann@x.test' },
      { name: 'Albert', email: 'al@x.test' },
      { name: 'No Mail Co', email: '' },
    ]);
  });

  it.each([
    ['al, an', ['Ann Lee']],
    ['AL', ['Albert']],
    ['x, ', []],
    ['', []],
    ['mail', ['No Mail Co']],
    ['zzz', []],
  ])('%j proposes %j', (text, names) => {
    expect(contactSuggestions(list, text).map((item) => item.name)).toEqual(names);
  });

  it('an empty contact list gives none; more than six matches give the first six in order', () => {
    expect(contactSuggestions([], 'a')).toEqual([]);
    const many = contactSuggestionList(Array.from({ length: 9 }, (_, i) => ({ email: `u${i}@x` })));
    expect(contactSuggestions(many, 'u').map((item) => item.email)).toEqual(['u0@x', 'u1@x', 'u2@x', 'u3@x', 'u4@x', 'u5@x']);
  });

  it.each([
    ['al, an', { name: 'Ann Lee', email: 'ann@x.test' }, '', 'al, Ann Lee <ann@x.test>'],
    ['al, an', { name: 'Ann Lee', email: 'ann@x.test' }, ', ', 'al, Ann Lee <ann@x.test>, '],
    [' a ,, b, no', { name: 'No Mail Co', email: '' }, '', 'a, b, No Mail Co <>'],
    ['"Doe, Jo" <jo@x.test>, an', { name: 'Ann Lee', email: 'ann@x.test' }, '', '"Doe, Jo" <jo@x.test>, Ann Lee <ann@x.test>'],
  ])('choosing in %j', (text, item, trailing, result) => {
    expect(applySuggestion(text, item, trailing)).toBe(result);
  });
});
