// The nesting depth a message body keeps. The page's HTML parser spends
// time in proportion to the number of open elements on every tag it reads,
// so a body of thousands of nested elements takes seconds to parse (and the
// web view flattens everything below a few hundred levels anyway). Before
// the body is parsed, the start tags that would open an element deeper than
// MAX_KEPT_DEPTH are taken out, with their end tags; the content stays
// where it was. Open elements are followed as the parser would, closely
// enough for that: void elements, the elements a tag closes by itself
// (paragraphs, list items, cells, rows, headings, links), raw text
// (style, script, title, textarea…), comments and end tags that close
// several elements at once. What this pass gets wrong can only flatten
// more or less of a deep body: the sanitiser still cleans whatever comes
// out of it.

export const MAX_KEPT_DEPTH = 256;

const VOID = new Set([
  'area', 'base', 'basefont', 'bgsound', 'br', 'col', 'embed', 'frame', 'hr', 'img', 'input', 'keygen', 'link',
  'meta', 'param', 'source', 'track', 'wbr',
]);
// The document's own elements: they never nest.
const DOCUMENT = new Set(['html', 'head', 'body']);
const RAW_TEXT = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes']);
const HEADING_NAMES = ['h1', 'h2', 'h3', 'h4', 'h5', 'h6'];
const HEADINGS = new Set(HEADING_NAMES);
const CLOSES_P = new Set([
  'address', 'article', 'aside', 'blockquote', 'center', 'details', 'dialog', 'dir', 'div', 'dl', 'fieldset',
  'figcaption', 'figure', 'footer', 'header', 'hgroup', 'main', 'menu', 'nav', 'ol', 'p', 'search', 'section',
  'summary', 'ul', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'pre', 'listing', 'form', 'li', 'dd', 'dt', 'plaintext',
  'table', 'hr', 'xmp',
]);
// Where the search for the element a start tag closes stops.
const SCOPE = new Set(['applet', 'caption', 'html', 'table', 'td', 'th', 'marquee', 'object', 'template', 'button']);
const LIST_SCOPE = new Set([...SCOPE, 'ol', 'ul']);
const TABLE_SCOPE = new Set(['html', 'table', 'template']);
// The element a start tag closes when one is open in its scope.
const CLOSED_BY = {
  li: [['li'], LIST_SCOPE],
  dd: [['dd', 'dt'], SCOPE],
  dt: [['dd', 'dt'], SCOPE],
  td: [['td', 'th'], TABLE_SCOPE],
  th: [['td', 'th'], TABLE_SCOPE],
  tr: [['tr'], TABLE_SCOPE],
  tbody: [['tbody', 'thead', 'tfoot'], TABLE_SCOPE],
  thead: [['tbody', 'thead', 'tfoot'], TABLE_SCOPE],
  tfoot: [['tbody', 'thead', 'tfoot'], TABLE_SCOPE],
  a: [['a'], SCOPE],
};
// An end tag looks this far down the open elements for its own.
const SEARCH_LIMIT = 1024;

// The name of a start or end tag, and the rest of a tag up to its ">" (or
// the end of the text) when it holds quotes: attributes whose quoted values
// may hold ">".
// Where a tag name starting at `from` ends: white space, "/" or ">".
function nameEnd(text, from) {
  let i = from;
  while (i < text.length) {
    const c = text.charCodeAt(i);
    if (c === 62 || c === 47 || c <= 32) break;
    i += 1;
  }
  return i;
}
const QUOTED_REST = /(?:[\s/]+|[^\s/>=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]*))?|=[^\s>]*)*(?:>|$)/y;

// Where the tag whose name ends at `from` ends.
function tagRestEnd(text, from) {
  const gt = text.indexOf('>', from);
  const end = gt === -1 ? text.length : gt;
  for (let i = from; i < end; i += 1) {
    const c = text.charCodeAt(i);
    if (c === 34 || c === 39) {
      QUOTED_REST.lastIndex = from;
      QUOTED_REST.exec(text);
      return QUOTED_REST.lastIndex;
    }
  }
  return gt === -1 ? text.length : gt + 1;
}

const rawTextEnds = new Map();
function rawTextEnd(name) {
  let pattern = rawTextEnds.get(name);
  if (!pattern) {
    pattern = new RegExp(`</${name}[\\s/>]`, 'gi');
    rawTextEnds.set(name, pattern);
  }
  return pattern;
}

const isLetter = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);

function commentEnd(text, at) {
  if (text.startsWith('<!-->', at)) return at + 5;
  if (text.startsWith('<!--->', at)) return at + 6;
  const ends = [text.indexOf('-->', at + 4), text.indexOf('--!>', at + 4)].filter((end) => end !== -1);
  if (ends.length === 0) return text.length;
  const end = Math.min(...ends);
  return end + (text.startsWith('-->', end) ? 3 : 4);
}

function tagEnd(text, at) {
  const end = text.indexOf('>', at);
  return end === -1 ? text.length : end + 1;
}

// The open elements as this pass sees them: names, and whether each was
// kept (a dropped one's end tag is dropped too).
class OpenElements {
  constructor() {
    this.names = [];
    this.kept = [];
    this.keptDepth = 0;
    this.foreign = 0;
    // How many of each name are open, so that a search for a name none
    // has ends at once.
    this.counts = Object.create(null);
  }

  count(name, by) {
    this.counts[name] = (this.counts[name] ?? 0) + by;
  }

  push(name, kept) {
    this.names.push(name);
    this.kept.push(kept);
    this.count(name, 1);
    if (kept) this.keptDepth += 1;
    if (name === 'svg' || name === 'math') this.foreign += 1;
  }

  // Pops down to and with the element at `index`; whether it was kept.
  popTo(index) {
    let kept = true;
    while (this.names.length > index) {
      const name = this.names.pop();
      kept = this.kept.pop();
      this.count(name, -1);
      if (kept) this.keptDepth -= 1;
      if (name === 'svg' || name === 'math') this.foreign -= 1;
    }
    return kept;
  }

  // The index of the nearest open element named in `names`, searching
  // down to a `boundary` element; -1 when there is none.
  find(names, boundary) {
    if (!names.some((name) => this.counts[name] > 0)) return -1;
    const stop = Math.max(0, this.names.length - SEARCH_LIMIT);
    for (let i = this.names.length - 1; i >= stop; i -= 1) {
      const name = this.names[i];
      if (names.includes(name)) return i;
      if (boundary?.has(name)) return -1;
    }
    return -1;
  }
}

// What a start tag closes before it opens its own element.
function closeImplied(open, name) {
  if (CLOSES_P.has(name)) {
    const p = open.find(['p'], SCOPE);
    if (p !== -1) open.popTo(p);
  }
  if (HEADINGS.has(name) && HEADINGS.has(open.names.at(-1))) open.popTo(open.names.length - 1);
  const closed = CLOSED_BY[name];
  if (closed) {
    const at = open.find(closed[0], closed[1]);
    if (at !== -1) open.popTo(at);
  }
}

// How many tags are read between two yields of nestingCapped.
const TAGS_PER_STEP = 20000;

// The body text with the tags below MAX_KEPT_DEPTH taken out; the text
// itself when nothing is that deep.
export function capNesting(text, maxDepth = MAX_KEPT_DEPTH) {
  const steps = nestingCapped(text, maxDepth);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// The same, yielding after every TAGS_PER_STEP tags. With `chunk`, the
// text kept is yielded as it is settled instead of returned: strings of
// about `chunk` characters or more, each ending just before a "<" (the
// last one at the end of the text), the first as soon as it is that long.
export function* nestingCapped(text, maxDepth = MAX_KEPT_DEPTH, chunk = 0) {
  const open = new OpenElements();
  const kept = [];
  let copiedTo = 0;
  let keptLength = 0;
  const drop = (from, to) => {
    kept.push(text.slice(copiedTo, from));
    keptLength += from - copiedTo;
    copiedTo = to;
  };
  let at = text.indexOf('<');
  let tags = 0;
  while (at !== -1 && at < text.length) {
    tags += 1;
    if (tags % TAGS_PER_STEP === 0) yield;
    const next = text[at + 1];
    let end;
    if (next === '!') {
      end = text.startsWith('<!--', at) ? commentEnd(text, at) : tagEnd(text, at);
    } else if (next === '?') {
      end = tagEnd(text, at);
    } else if (next === '/') {
      if (!isLetter(text.charCodeAt(at + 2))) {
        end = text[at + 2] === '>' ? at + 3 : tagEnd(text, at);
      } else {
        const after = nameEnd(text, at + 2);
        end = tagRestEnd(text, after);
        const name = text.slice(at + 2, after).toLowerCase();
        const names = HEADINGS.has(name) ? HEADING_NAMES : [name];
        const index = DOCUMENT.has(name) ? -1 : open.find(names, null);
        if (index !== -1 && !open.popTo(index)) drop(at, end);
      }
    } else if (isLetter(text.charCodeAt(at + 1))) {
      const after = nameEnd(text, at + 1);
      end = tagRestEnd(text, after);
      const name = text.slice(at + 1, after).toLowerCase();
      const selfClosing = open.foreign > 0 && text[end - 2] === '/' && text[end - 1] === '>';
      if (!DOCUMENT.has(name) && !VOID.has(name) && !selfClosing) {
        closeImplied(open, name);
        const keep = open.keptDepth < maxDepth;
        open.push(name, keep);
        if (!keep) {
          drop(at, end);
        } else if (name === 'plaintext') {
          break;
        } else if (RAW_TEXT.has(name)) {
          const close = rawTextEnd(name);
          close.lastIndex = end;
          const closing = close.exec(text);
          end = closing ? closing.index : text.length;
        }
      }
    } else {
      end = at + 1;
    }
    at = text.indexOf('<', end);
    if (chunk > 0 && at !== -1 && keptLength + at - copiedTo >= chunk) {
      drop(at, at);
      yield kept.join('');
      kept.length = 0;
      keptLength = 0;
    }
  }
  if (chunk > 0) {
    drop(text.length, text.length);
    yield kept.join('');
    return '';
  }
  if (kept.length === 0) return text;
  kept.push(text.slice(copiedTo));
  return kept.join('');
}
