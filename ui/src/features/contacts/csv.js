// The address book's CSV files: export writes a header line of the six
// column names and one line per contact with every value quoted; import
// reads records (a line feed inside quotes stays in the value, so an
// exported file imports back unchanged).
export const CONTACT_CSV_COLUMNS = ['business_name', 'first_name', 'last_name', 'email', 'phone', 'folder'];

const quoted = (value) => `"${String(value ?? '').replaceAll('"', '""')}"`;

export function contactsToCsv(contacts) {
  const lines = [CONTACT_CSV_COLUMNS.join(',')];
  for (const contact of contacts) lines.push(CONTACT_CSV_COLUMNS.map((column) => quoted(contact?.[column])).join(','));
  return lines.join('\n');
}

// One record's fields. A doubled quotation mark inside quotes is one
// quotation mark; any other one opens or closes quotes and is dropped; a
// comma outside quotes ends a field. Fields are not trimmed.
export function parseCsvLine(text) {
  const fields = [];
  let field = '';
  let inQuotes = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (c === '"') {
      if (inQuotes && text[i + 1] === '"') {
        field += '"';
        i += 1;
      } else {
        inQuotes = !inQuotes;
      }
    } else if (c === ',' && !inQuotes) {
      fields.push(field);
      field = '';
    } else {
      field += c;
    }
  }
  fields.push(field);
  return fields;
}

export class CsvError extends Error {}

// The records of a CSV text as {line, text}: `line` is the 1-based line on
// which the record starts. Records end at a line feed outside quotes (a
// carriage return before it belongs to the separator); each is trimmed and
// blank ones are dropped. A quote left open fails with the line it opened on.
export function splitCsvRecords(source) {
  const text = String(source ?? '');
  const records = [];
  let start = 0;
  let startLine = 1;
  let line = 1;
  let inQuotes = false;
  let openedOn = 0;
  const finish = (end) => {
    let record = text.slice(start, end);
    if (record.endsWith('\r')) record = record.slice(0, -1);
    record = record.trim();
    if (record !== '') records.push({ line: startLine, text: record });
  };
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (c === '"') {
      if (inQuotes && text[i + 1] === '"') i += 1;
      else {
        inQuotes = !inQuotes;
        if (inQuotes) openedOn = line;
      }
    } else if (c === '\n') {
      line += 1;
      if (!inQuotes) {
        finish(i);
        start = i + 1;
        startLine = line;
      }
    }
  }
  if (inQuotes) throw new CsvError(`line ${openedOn}: a quoted value is not closed`);
  finish(text.length);
  return records;
}

// The rows of an imported file: {line, values} with the six columns (empty
// where the header lacks one or the record is short). The header's names
// are trimmed and matched exactly; of a repeated name the later column
// wins. Fewer than a header and one record gives null.
export function csvContactRows(source) {
  const text = String(source ?? '').replace(/^\uFEFF/, '');
  const records = splitCsvRecords(text);
  if (records.length < 2) return null;
  const header = parseCsvLine(records[0].text).map((name) => name.trim());
  const position = {};
  header.forEach((name, index) => {
    if (CONTACT_CSV_COLUMNS.includes(name)) position[name] = index;
  });
  return records.slice(1).map(({ line, text: record }) => {
    const fields = parseCsvLine(record);
    const values = {};
    for (const column of CONTACT_CSV_COLUMNS) values[column] = position[column] === undefined ? '' : (fields[position[column]] ?? '');
    return { line, values };
  });
}

// A row with nothing to name the contact by is not imported.
export const isNamelessRow = (values) =>
  ['email', 'business_name', 'first_name', 'last_name'].every((field) => values[field].trim() === '');
