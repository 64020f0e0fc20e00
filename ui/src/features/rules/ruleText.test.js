import { describe, expect, it } from 'vitest';
import {
  keywordChips,
  keywordsToForm,
  keywordsToStored,
  leadingInteger,
  ruleSummaryLine,
  visibleRules,
} from './ruleText.js';

// The English words of the card line, as the table gives them.
const WORDS = {
  'settings.sorting.priority': 'Priority',
  'settings.sorting.keyword': 'keyword',
  'settings.sorting.keywords_plural': 'keywords',
  'settings.sorting.auto_delete': 'Auto-delete',
  'settings.sorting.day': 'day',
  'settings.sorting.days': 'days',
};
const t = (key) => WORDS[key] ?? key;

describe('keyword forms', () => {
  it.each([
    [' receipt, ,order ,invoice ,', '["receipt","order","invoice"]'],
    ['', '[]'],
    ['  ,  , ', '[]'],
    ['Order, order, ORDER', '["Order","order","ORDER"]'],
    // Only commas separate: lines stay one keyword, trimmed at its ends.
    ['receipt\norder\ninvoice\n', '["receipt\\norder\\ninvoice"]'],
  ])('editor text %j is stored as %s', (text, stored) => {
    expect(keywordsToStored(text)).toBe(stored);
  });

  it.each([
    ['["receipt","order","invoice"]', 'receipt, order, invoice'],
    ['[]', ''],
    ['', ''],
    ['{"a":1}', ''],
    ['"receipt"', ''],
    ['not json', ''],
    [null, ''],
  ])('stored %j opens as %j', (stored, text) => {
    expect(keywordsToForm(stored)).toBe(text);
  });

  it('a stored text that is no array saves as the empty array after opening', () => {
    expect(keywordsToStored(keywordsToForm('{"x":["a"]}'))).toBe('[]');
  });
});

describe('number fields', () => {
  it.each([
    ['12.9', 12],
    ['', 0],
    ['abc', 0],
    ['-3', -3],
    ['7x', 7],
    ['0', 0],
  ])('%j stores %d', (text, value) => {
    expect(leadingInteger(text)).toBe(value);
  });
});

describe('the card line', () => {
  const rule = (keywords, days) => ({ priority: 48, keywords, auto_delete_days: days });
  it.each([
    ['[]', 0, 'Priority: 48 • 0 keywords'],
    ['', 0, 'Priority: 48 • 0 keywords'],
    ['["a"]', 0, 'Priority: 48 • 1 keyword'],
    ['["a","b"]', 1, 'Priority: 48 • 2 keywords • Auto-delete: 1 day'],
    ['["a"]', 5, 'Priority: 48 • 1 keyword • Auto-delete: 5 days'],
    ['bad', -2, 'Priority: 48 • 0 keywords'],
  ])('keywords %j, %d days: %s', (keywords, days, line) => {
    expect(ruleSummaryLine(rule(keywords, days), t)).toBe(line);
  });

  it('shows five chips and how many more', () => {
    expect(keywordChips(JSON.stringify(['a', 'b', 'c', 'd', 'e', 'f', 'g']))).toEqual({
      shown: ['a', 'b', 'c', 'd', 'e'],
      more: 2,
    });
    expect(keywordChips('["a","b","c","d","e"]')).toEqual({ shown: ['a', 'b', 'c', 'd', 'e'], more: 0 });
  });
});

describe('blocked rules', () => {
  const rules = [{ name: 'Block: spam@x.test' }, { name: 'block: lower' }, { name: 'Receipts' }, { name: ' Block: x' }];
  it('hides only names starting with "Block:" in that case, until Show Blocked', () => {
    expect(visibleRules(rules, false).map((r) => r.name)).toEqual(['block: lower', 'Receipts', ' Block: x']);
    expect(visibleRules(rules, true)).toBe(rules);
  });
});
