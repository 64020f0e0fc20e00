// The plain-text body sent beside the editor's HTML.

const BLOCKS = 'p, div, li';
const isBlock = (node) => node.nodeType === 1 && ['p', 'div', 'li'].includes(node.localName);

// The HTML is parsed in a document of its own that is never shown, so
// nothing in it loads.
function parse(html) {
  const doc = document.implementation.createHTMLDocument('');
  const container = doc.createElement('div');
  container.innerHTML = String(html ?? '');
  return container;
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

export function htmlToPlainText(html) {
  const container = parse(html);
  const doc = container.ownerDocument;
  for (const br of [...container.querySelectorAll('br')]) br.replaceWith(doc.createTextNode('\n'));
  for (const block of [...container.querySelectorAll(BLOCKS)]) {
    if (block.textContent.trim() !== '') block.appendChild(doc.createTextNode('\n'));
  }
  separateBlocks(container);
  return container.textContent
    .replaceAll('\r', '')
    .replace(/[ \t]+\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
