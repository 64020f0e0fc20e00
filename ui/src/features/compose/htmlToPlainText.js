// The plain-text body sent beside the editor's HTML. Quoted text (a
// blockquote) is written as plain-text readers expect it, each line behind
// "> " (a quote inside a quote behind "> > "), and the account's signature,
// when the body still holds it as written, stands under a "-- " line.

const BLOCKS = 'p, div, li';
const isBlock = (node) => node.nodeType === 1 && ['p', 'div', 'li', 'blockquote'].includes(node.localName);

// Stands for the "-- " line until the spaces before line feeds are
// dropped, which would take its blank. It is removed from the HTML first,
// so no typed text can pose as it.
const SEPARATOR_MARK = '\uE000';

// The HTML is parsed in a document of its own that is never shown, so
// nothing in it loads.
function parse(html) {
  const doc = document.implementation.createHTMLDocument('');
  const container = doc.createElement('div');
  container.innerHTML = String(html ?? '').replaceAll(SEPARATOR_MARK, '');
  return container;
}

// Line feeds and blanks as the final text has them, without empty lines at
// either end.
const tidyLines = (text) =>
  text
    .replaceAll('\r', '')
    .replace(/[ \t]+\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .replace(/^\n+|\s+$/g, '');

const quoteLine = (line) => (line === '' ? '>' : `> ${line}`);

// Each blockquote, innermost first, becomes its text with every line quoted;
// an outer quote then quotes the inner one's lines again.
function quoteBlockquotes(container) {
  const doc = container.ownerDocument;
  for (const quote of [...container.querySelectorAll('blockquote')].reverse()) {
    const text = tidyLines(quote.textContent);
    const quoted = text === '' ? '' : `${text.split('\n').map(quoteLine).join('\n')}\n`;
    quote.replaceWith(doc.createTextNode(quoted));
  }
}

const normalisedSignature = (signature) => String(signature ?? '').replaceAll('\r', '').trim();

const FORWARD_TITLE = '---------- Forwarded message ---------';

// The heading a reply or forward puts above its quote: the "On … wrote:"
// line, or the forward's title and header lines.
function quoteHeading(quote) {
  const heading = [];
  const before = quote?.previousElementSibling;
  if (before?.localName !== 'div') return heading;
  heading.push(before);
  const title = before.previousElementSibling;
  if (title?.localName === 'div' && title.textContent.trim() === FORWARD_TITLE) heading.push(title);
  return heading;
}

// Whether the user wrote anything after the signature block: text outside
// it and before the first quote, other than that quote's heading.
function writtenAfter(container, block) {
  const quote = [...container.querySelectorAll('blockquote')].find((element) => !element.parentElement.closest('blockquote'));
  const heading = quoteHeading(quote);
  const walker = container.ownerDocument.createTreeWalker(container, 4);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (quote && (quote.contains(node) || quote.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_FOLLOWING)) break;
    if (block.contains(node) || !(block.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_FOLLOWING)) continue;
    if (node.data.trim() !== '' && !heading.some((element) => element.contains(node))) return true;
  }
  return false;
}

// The separator goes before the first block outside any quote whose text is
// exactly the signature (an edited signature is left as the user made it),
// when only the quote of a reply or forward, or nothing, follows it: a
// reader hides what stands under a "-- " line, so a message typed below its
// signature keeps none.
function markSignature(container, signature) {
  const wanted = normalisedSignature(signature);
  if (wanted === '') return;
  const block = [...container.querySelectorAll('div')].find(
    (div) => !div.closest('blockquote') && div.textContent.trim() === wanted,
  );
  if (block && !writtenAfter(container, block)) block.before(container.ownerDocument.createTextNode(`${SEPARATOR_MARK}\n`));
}

// The editor leaves the first typed line outside any block ("Hello" then
// "<div>World</div>"): a block whose preceding text does not end in a line
// feed gets one in front of it.
function separateBlocks(container) {
  const doc = container.ownerDocument;
  const walker = doc.createTreeWalker(container, 1 | 4);
  let last = '';
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === 3) {
      if (node.data !== '') last = node.data.at(-1);
    } else if (isBlock(node) && last !== '' && last !== '\n') {
      node.before(doc.createTextNode('\n'));
      last = '\n';
    }
  }
}

// `signature`: the account's signature, to be set off by a "-- " line.
export function htmlToPlainText(html, { signature } = {}) {
  const container = parse(html);
  const doc = container.ownerDocument;
  for (const br of [...container.querySelectorAll('br')]) br.replaceWith(doc.createTextNode('\n'));
  for (const block of [...container.querySelectorAll(BLOCKS)]) {
    if (block.textContent.trim() !== '') block.appendChild(doc.createTextNode('\n'));
  }
  separateBlocks(container);
  markSignature(container, signature);
  quoteBlockquotes(container);
  return tidyLines(container.textContent)
    .trim()
    .split('\n')
    .map((line) => (line === SEPARATOR_MARK ? '-- ' : line))
    .join('\n');
}
