// The HTML and header texts that message composition builds: the signature
// block, the reply quote, the forward block, the subjects, the reply-all Cc
// list and the threading headers. HTML is written without line breaks or
// indentation except where a line feed is part of the text.
import { drawingTheme } from '../../theme/drawingTheme.js';
import { quoteProfileSanitize, withLineDirections } from './quoteProfile.js';
import { splitAddressList } from './addressList.js';

export function escapeHtml(text) {
  return String(text ?? '')
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}

const signatureDiv = (signature) => `<div>${escapeHtml(signature).replaceAll('\n', '<br>')}</div>`;

const signatureOf = (account) => String(account?.signature ?? '').trim();

// The signature as the start of a new message, or "" when the account has none.
export function signatureBlock(account) {
  const signature = signatureOf(account);
  if (signature === '') return '';
  return `${signatureDiv(signature)}<br><br>`;
}

// A reply or forward body under the signature. The line feeds and spaces
// stay in the HTML: the desktop editor pre-wraps white space and shows them
// as room between the signature and the quote.
export function withSignature(account, body) {
  const signature = signatureOf(account);
  if (signature === '') return body;
  const gap = `\n${' '.repeat(16)}`;
  return `${signatureDiv(signature)}${gap}<br><br>${gap}${String(body).trimEnd()}`;
}

// The pixel size written into the quote and forward blocks: the active
// theme's font size when it is a finite number (a theme comes from storage
// or another device and its text is never put into the editor), else 14.
export const quoteFontSize = (theme) => drawingTheme(theme).fontSize ?? 14;

// "<", an optional "/", an ASCII letter, and a ">" somewhere after it: the
// first such start and the last ">" decide, so the text is read once.
const MARKUP_START = /<\/?[A-Za-z]/;
const holdsMarkup = (text) => {
  const start = text.search(MARKUP_START);
  return start !== -1 && text.lastIndexOf('>') > start;
};

// Plain text escaped, each line a block of its own direction (an empty line
// kept as a line break).
const plainQuote = (text) => {
  const lines = text
    .split(/\r?\n/)
    .map((line) => `<div dir="auto">${line === '' ? '<br>' : escapeHtml(line)}</div>`)
    .join('');
  return `<div style="color:#5f6368; white-space:pre-wrap;">${lines}</div>`;
};

// The message body as the quote holds it: HTML through the strict quote
// profile (an HTML body without markup escaped as text), plain text as it
// was written, escaped in a pre-wrapped div: its indentation, tabs and
// markup-like text kept, only blank lines before and after it dropped. Each
// line is a block that takes the direction of its own text; "" for no body.
export function quoteBodyHtml(message) {
  const html = message?.has_html === true && typeof message.body_html === 'string' && message.body_html !== '';
  if (html) {
    const source = message.body_html.trim();
    if (source === '') return '';
    return holdsMarkup(source) ? withLineDirections(quoteProfileSanitize(source)) : plainQuote(source);
  }
  const text = String(message?.body ?? '')
    .replace(/^(?:[ \t]*\r?\n)+/, '')
    .trimEnd();
  return text.trim() === '' ? '' : plainQuote(text);
}

function quotedBody(message) {
  const body = quoteBodyHtml(message);
  const inner = body === '' ? '<div style="color:#5f6368;">(no message body)</div>' : body;
  return `<blockquote type="cite" dir="auto" style="margin:8px 0 0 0; padding-left:12px; border-left:3px solid #dadce0; overflow:hidden;">${inner}</blockquote>`;
}

export function replyQuote(message, fontSize) {
  const from = escapeHtml(message?.from);
  const sender = from === '' ? '' : `, ${from}`;
  return (
    '<br><br>' +
    `<div style="color:#5f6368; font-size: ${fontSize}px; margin-top:12px;">On ${escapeHtml(message?.date)}${sender} wrote:</div>` +
    quotedBody(message)
  );
}

const FORWARD_LINES = [
  ['From:', 'from'],
  ['Date:', 'date'],
  ['Subject:', 'subject'],
  ['To:', 'to'],
  ['Cc:', 'cc'],
];

export function forwardBlock(message, fontSize) {
  const lines = FORWARD_LINES.map(([label, key]) => [label, escapeHtml(message?.[key])])
    .filter(([, value]) => value !== '')
    .map(([label, value]) => `<div><strong>${label}</strong> ${value}</div>`)
    .join('');
  return (
    '<br><br>' +
    `<div style="color:#202124; font-size: ${fontSize}px; margin-top:12px;">---------- Forwarded message ---------</div>` +
    `<div style="font-size: ${fontSize}px; color:#5f6368; margin:8px 0 12px 0;">${lines}</div>` +
    quotedBody(message)
  );
}

const prefixed = (prefix, subject) => {
  const text = String(subject ?? '');
  return text.startsWith(prefix) ? text : `${prefix} ${text}`;
};

export const replySubject = (subject) => prefixed('Re:', subject);
export const forwardSubject = (subject) => prefixed('Fwd:', subject);

// The Cc of a reply to all: the message's To and Cc entries without the
// user's own address and without the sender, each kept once.
export function replyAllCc(message, ownUsername) {
  const own = String(ownUsername ?? '').trim().toLowerCase();
  const sender = String(message?.from ?? '').trim().toLowerCase();
  const kept = [];
  for (const candidate of [...splitAddressList(message?.to), ...splitAddressList(message?.cc)]) {
    const lower = candidate.toLowerCase();
    if (own !== '' && lower.includes(own)) continue;
    if (sender !== '' && lower.includes(sender)) continue;
    if (!kept.includes(candidate)) kept.push(candidate);
  }
  return kept.join(', ');
}

// The value of one header of a raw source's header block (folded lines
// joined by one space), "" when absent. The block ends at the first empty
// line, so a header-like line in the body is never taken.
function headerValue(lines, name) {
  const prefix = `${name.toLowerCase()}:`;
  let value = null;
  for (const line of lines) {
    if (value === null) {
      if (line === '') break;
      if (line.toLowerCase().startsWith(prefix)) value = line.slice(line.indexOf(':') + 1).trim();
    } else if (/^\s/.test(line)) {
      value += ` ${line.trim()}`;
    } else {
      break;
    }
  }
  return (value ?? '').trim();
}

export function replyHeadersFromSource(rawSource) {
  const lines = String(rawSource ?? '').split(/\r?\n/);
  const inReplyTo = headerValue(lines, 'Message-ID');
  const references = [headerValue(lines, 'References'), inReplyTo]
    .filter((value) => value !== '')
    .join(' ')
    .trim();
  return { inReplyTo, references };
}
