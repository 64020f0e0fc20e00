// The short date of a message row: a time within 24 hours, the word for
// yesterday between 24 and 48 hours, a weekday within a week (dates in the
// future too), else month and day. The names are fixed US English in every
// interface language, built here rather than by the web view's Intl, whose
// time form may put a narrow no-break space before "PM".
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const DAY_MS = 86400000;

// "3:07 PM" in the local time zone.
function shortTime(date) {
  const hours = date.getHours();
  const minutes = String(date.getMinutes()).padStart(2, '0');
  return `${hours % 12 === 0 ? 12 : hours % 12}:${minutes} ${hours < 12 ? 'AM' : 'PM'}`;
}

export function formatShortMessageDate(text, yesterdayText, now = Date.now()) {
  const date = new Date(text);
  const time = date.getTime();
  if (Number.isNaN(time)) return text;
  const days = Math.floor((now - time) / DAY_MS);
  if (days === 0) return shortTime(date);
  if (days === 1) return yesterdayText;
  if (days < 7) return WEEKDAYS[date.getDay()];
  return `${MONTHS[date.getMonth()]} ${date.getDate()}`;
}
