// The pure pieces of the sorting-rule settings: the keyword forms, the
// number fields, the card's summary line and which rules the list shows.

// Stored keywords are JSON text of an array of strings; anything that does
// not parse as an array (the empty text included) is no keywords.
export function storedKeywordList(stored) {
  if (typeof stored !== 'string' || stored.trim() === '') return [];
  let parsed;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return [];
  }
  return Array.isArray(parsed) ? parsed.map((keyword) => String(keyword)) : [];
}

// Stored keywords as the editor shows them: the words joined by ", ".
export const keywordsToForm = (stored) => storedKeywordList(stored).join(', ');

// The editor's text as stored: split at every comma, each piece trimmed,
// empty pieces dropped; order, duplicates and letter case kept. Only commas
// separate keywords, so a line break stays inside its keyword.
export function keywordsToStored(text) {
  const pieces = String(text ?? '')
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
  return JSON.stringify(pieces);
}

// A number field stores the integer at the start of the typed text, or 0
// when there is none ("12.9" gives 12, "7x" 7, "abc" 0).
export function leadingInteger(text) {
  const value = Number.parseInt(String(text ?? ''), 10);
  return Number.isNaN(value) ? 0 : value;
}

// "Priority: 48 • 0 keywords", and " • Auto-delete: 7 days" when the rule
// deletes mail; the singular words only for exactly one.
export function ruleSummaryLine(rule, t) {
  const count = storedKeywordList(rule.keywords).length;
  let line =
    `${t('settings.sorting.priority')}: ${rule.priority} • ` +
    `${count} ${t(count === 1 ? 'settings.sorting.keyword' : 'settings.sorting.keywords_plural')}`;
  const days = Number(rule.auto_delete_days);
  if (days > 0) {
    line += ` • ${t('settings.sorting.auto_delete')}: ${rule.auto_delete_days} ${t(
      days === 1 ? 'settings.sorting.day' : 'settings.sorting.days',
    )}`;
  }
  return line;
}

export const CHIP_LIMIT = 5;

// The chips of a card: the first five keywords and how many more there are.
export function keywordChips(stored) {
  const keywords = storedKeywordList(stored);
  return { shown: keywords.slice(0, CHIP_LIMIT), more: Math.max(0, keywords.length - CHIP_LIMIT) };
}

// The block-sender action names its rules "Block: ..." (exact case).
export const isBlockRule = (rule) => typeof rule?.name === 'string' && rule.name.startsWith('Block:');

export const visibleRules = (rules, showBlocked) => (showBlocked ? rules : rules.filter((rule) => !isBlockRule(rule)));

// Save needs a name and a folder with a character other than white space.
export const ruleFormComplete = (form) =>
  String(form?.name ?? '').trim() !== '' && String(form?.folder ?? '').trim() !== '';
