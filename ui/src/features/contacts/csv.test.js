import { describe, expect, it } from 'vitest';
import { contactsToCsv, CsvError, csvContactRows, parseCsvLine, splitCsvRecords } from './csv.js';
import { getContactDisplayName } from '../../shared/addresses.js';
import { filterContacts, findContactByEmail } from './search.js';

const HEADER = 'business_name,first_name,last_name,email,phone,folder';

describe('export', () => {
  it('quotes every value, doubles inner quotes, no line feed after the last line', () => {
    const contacts = [
      { business_name: 'The "Best" Co', first_name: 'Ann', last_name: 'Lee', email: 'ann@x.test', phone: '1', folder: 'Work' },
      { business_name: '', first_name: 'Bo', last_name: '', email: 'bo@x.test', phone: '', folder: '' },
      { first_name: 'Missing' },
    ];
    expect(contactsToCsv(contacts)).toBe(
      `${HEADER}\n"The ""Best"" Co","Ann","Lee","ann@x.test","1","Work"\n"","Bo","","bo@x.test","",""\n"","Missing","","","",""`,
    );
  });

  it('leaves values starting with = + - @ unchanged', () => {
    expect(contactsToCsv([{ business_name: '=1+2', first_name: '+x', last_name: '-y', email: '@z' }]).split('\n')[1]).toBe(
      '"=1+2","+x","-y","@z","",""',
    );
  });
});

describe('parseCsvLine', () => {
  it.each([
    ['a,b,c', ['a', 'b', 'c']],
    ['"a,b",c', ['a,b', 'c']],
    ['a, "b"', ['a', ' b']],
    ['"say ""hi""",x', ['say "hi"', 'x']],
    ['ab"c,d"e', ['abc,de']],
    ['a,,', ['a', '', '']],
    ['', ['']],
  ])('%j', (line, fields) => {
    expect(parseCsvLine(line)).toEqual(fields);
  });
});

describe('records', () => {
  it.each([
    ['LF', 'h\na\nb', [[1, 'h'], [2, 'a'], [3, 'b']]],
    ['CRLF', 'h\r\na\r\nb\r\n', [[1, 'h'], [2, 'a'], [3, 'b']]],
    ['blank records and spaces dropped, lines counted', 'h\n\n  \n  a  \r\n\nb', [[1, 'h'], [4, 'a'], [6, 'b']]],
    ['a quoted line feed stays in its record', 'h\n"a\nb",c\nd', [[1, 'h'], [2, '"a\nb",c'], [4, 'd']]],
    ['a doubled quote does not close', 'h\n"x""\ny"', [[1, 'h'], [2, '"x""\ny"']]],
  ])('%s', (_name, text, records) => {
    expect(splitCsvRecords(text).map(({ line, text: t }) => [line, t])).toEqual(records);
  });

  it('an unclosed quote fails with the line it opened on', () => {
    expect(() => splitCsvRecords('h\na\n"b,\nc\n')).toThrow(new CsvError('line 3: a quoted value is not closed'));
  });

  it.each([
    ['only the header', HEADER],
    ['header and blank lines', `${HEADER}\n\n  \r\n`],
    ['nothing', ''],
  ])('%s gives no rows', (_name, text) => {
    expect(csvContactRows(text)).toBeNull();
  });

  it('matches header names exactly after trimming; missing and short give empty; the later repeat wins', () => {
    const rows = csvContactRows('\uFEFF first_name , Email,email,folder,email\r\nAnn,A@X,a@x,W,b@x\r\nBo\r\n');
    expect(rows).toEqual([
      { line: 2, values: { business_name: '', first_name: 'Ann', last_name: '', email: 'b@x', phone: '', folder: 'W' } },
      { line: 3, values: { business_name: '', first_name: 'Bo', last_name: '', email: '', phone: '', folder: '' } },
    ]);
  });

  it('a round trip keeps commas, quotes, line feeds, leading spaces and formula-like text', () => {
    const awkward = [
      { business_name: 'A, B & "C"', first_name: ' lead', last_name: 'two\nlines', email: 'x@y', phone: '=1+1', folder: 'F\r\nG' },
      { business_name: '', first_name: '', last_name: '', email: 'plain@x', phone: '', folder: '' },
    ];
    const rows = csvContactRows(contactsToCsv(awkward));
    expect(rows.map((row) => row.values)).toEqual(awkward);
    expect(rows.map((row) => row.line)).toEqual([2, 5]);
  });
});

describe('search and names', () => {
  const contacts = [
    { id: '1', first_name: 'Ann', last_name: 'Lee', email: ' Ann@X.test ', business_name: '', phone: '', folder: 'Work' },
    { id: '2', first_name: 'Lee', last_name: 'Ann', email: 'l@x.test' },
    { id: '3', phone: '555' },
  ];

  it.each([
    ['', ['1', '2', '3']],
    ['  ANN LEE ', ['1']],
    ['lee ann', ['2']],
    ['work', ['1']],
    ['555', ['3']],
    ['nobody', []],
  ])('search %j', (search, ids) => {
    expect(filterContacts(contacts, search).map((c) => c.id)).toEqual(ids);
  });

  it('findContactByEmail compares trimmed, ignoring letter case', () => {
    expect(findContactByEmail(contacts, 'ann@x.TEST  ')?.id).toBe('1');
    expect(findContactByEmail(contacts, ' ')).toBeNull();
  });

  it.each([
    [{ first_name: ' Ann ', last_name: ' Lee ' }, 'Ann Lee'],
    [{ first_name: '', last_name: 'Lee' }, 'Lee'],
    [{ business_name: ' Co ', email: 'e' }, 'Co'],
    [{ email: ' e@x ' }, 'e@x'],
    [{ phone: '555' }, '(no name)'],
    [null, '(no name)'],
  ])('display name of %j', (contact, name) => {
    expect(getContactDisplayName(contact)).toBe(name);
  });
});
