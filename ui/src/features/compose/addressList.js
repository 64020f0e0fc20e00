// Splits an address list at the commas that separate its entries. A comma
// inside a quoted display name ("Doe, John" <john@example.org>), a comment
// (home, work) or angle brackets belongs to its entry, as in the headers
// mail programs write. Entries are trimmed; empty ones are dropped.
export function splitAddressList(text) {
  const entries = [];
  let current = '';
  let quoted = false;
  let escaped = false;
  let comment = 0;
  let angle = false;
  const finish = () => {
    const entry = current.trim();
    if (entry !== '') entries.push(entry);
    current = '';
  };
  for (const ch of String(text ?? '')) {
    if (escaped) {
      escaped = false;
    } else if (quoted || comment > 0) {
      if (ch === '\\') escaped = true;
      else if (quoted && ch === '"') quoted = false;
      else if (!quoted && ch === '(') comment += 1;
      else if (!quoted && ch === ')') comment -= 1;
    } else if (ch === '"') {
      quoted = true;
    } else if (ch === '(') {
      comment = 1;
    } else if (ch === '<') {
      angle = true;
    } else if (ch === '>') {
      angle = false;
    } else if (ch === ',' && !angle) {
      finish();
      continue;
    }
    current += ch;
  }
  finish();
  return entries;
}
