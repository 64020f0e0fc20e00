// How the page shows a message's date.
const dateFormat = new Intl.DateTimeFormat(undefined, {
  year: 'numeric',
  month: 'short',
  day: '2-digit',
  hour: 'numeric',
  minute: '2-digit',
  hour12: true,
});

// A header's date as the list shows it: in the web view's locale, or the
// text as it came when it does not parse.
export function formatMessageDate(text) {
  if (text === undefined || text === null || text === '') return '';
  const value = String(text);
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : dateFormat.format(date);
}
