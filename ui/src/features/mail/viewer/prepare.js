// Preparing a message's HTML for the frame: detection of remote content,
// the rewrite that blocks (or hands to the image fetcher) remote images and
// remote style references, and the sanitising. Pure text steps; only the
// body's preparation parses (DOMParser) and sanitises (DOMPurify).
import { MAX_KEPT_DEPTH, nestingCapped } from './nesting.js';
import { sanitizeForViewer } from './purify.js';
import { tagReader } from './tagEnds.js';
import { runInSlices, sliceClock } from '../../../shared/slices.js';

export const BLOCKED = 'blocked';
export const PROXY = 'proxy';

export function isRemoteUrl(value) {
  const v = String(value ?? '').trim().toLowerCase();
  return v.startsWith('http://') || v.startsWith('https://') || v.startsWith('//');
}

export function toAbsoluteRemoteUrl(value) {
  const v = String(value ?? '').trim();
  return v.startsWith('//') ? `https:${v}` : v;
}

// CSS url(...) references, read in one pass over the text: after "url("
// (any letter case) and white space, the inner text is the shortest run up
// to a quote like its opening one followed by white space and ")"; without
// such a close (or without an opening quote) it runs up to the white space
// before the first ")", the quote included. Without any ")" after it, the
// "url(" is text. The search for each kind of close goes on from where it
// stopped, so no part of the text is read more than a few times, whatever
// it holds.
const URL_START = /url\(/gi;
const WHITE = /\s/;

// The first position at or after `from` where `test` holds, remembered
// between calls whose `from` only grows.
function closeFinder(text, test) {
  let searchedFrom = Infinity;
  let found = -1;
  return (from) => {
    if (from >= searchedFrom && (found === -1 || found >= from)) return found;
    searchedFrom = from;
    found = -1;
    for (let i = from; i < text.length; i += 1) {
      if (test(i)) {
        found = i;
        break;
      }
    }
    return found;
  };
}

// Where white space then ")" ends when it starts at `at`, or -1.
function closingParenthesis(text, at) {
  let i = at;
  while (i < text.length && WHITE.test(text[i])) i += 1;
  return text[i] === ')' ? i + 1 : -1;
}

// Each url() reference of `text` in order: { start, end, inner }.
export function* cssUrls(text) {
  const quoted = {};
  for (const quote of ['"', "'"]) {
    quoted[quote] = closeFinder(text, (i) => text[i] === quote && closingParenthesis(text, i + 1) !== -1);
  }
  const parenthesis = closeFinder(text, (i) => text[i] === ')');
  const starts = new RegExp(URL_START.source, 'gi');
  for (let match = starts.exec(text); match !== null; match = starts.exec(text)) {
    let at = starts.lastIndex;
    while (at < text.length && WHITE.test(text[at])) at += 1;
    const quote = text[at];
    let inner = null;
    let end = -1;
    if (quote === '"' || quote === "'") {
      const close = quoted[quote](at + 1);
      if (close !== -1) {
        inner = text.slice(at + 1, close);
        end = closingParenthesis(text, close + 1);
      }
    }
    if (inner === null) {
      const close = parenthesis(at);
      if (close === -1) return;
      let innerEnd = close;
      while (innerEnd > at && WHITE.test(text[innerEnd - 1])) innerEnd -= 1;
      inner = text.slice(at, innerEnd);
      end = close + 1;
    }
    yield { start: match.index, end, inner };
    starts.lastIndex = end;
  }
}

// CSS expression(...) calls, up to the first ")" after "expression", white
// space and "(": read in one pass, as the url() references are.
const EXPRESSION_START = /expression\s*\(/gi;

function withoutExpressions(text) {
  const starts = new RegExp(EXPRESSION_START.source, 'gi');
  let out = '';
  let kept = 0;
  for (let match = starts.exec(text); match !== null; match = starts.exec(text)) {
    const close = text.indexOf(')', starts.lastIndex);
    if (close === -1) break;
    out += text.slice(kept, match.index);
    kept = close + 1;
    starts.lastIndex = kept;
  }
  return kept === 0 ? text : out + text.slice(kept);
}

function replaceCssUrls(text, replace) {
  let out = '';
  let kept = 0;
  for (const url of cssUrls(text)) {
    out += text.slice(kept, url.start) + replace(url.inner);
    kept = url.end;
  }
  return kept === 0 ? text : out + text.slice(kept);
}

export function sanitizeInlineStyle(value, blocking) {
  if (!value) return '';
  const replaced = replaceCssUrls(String(value), (inner) => {
    const v = inner.trim();
    if (!v) return 'none';
    if (!blocking) return `url("${v}")`;
    if (isRemoteUrl(v)) return 'none';
    const lower = v.toLowerCase();
    if (lower.startsWith('cid:') || lower.startsWith('data:')) return `url("${v}")`;
    return 'none';
  });
  return withoutExpressions(replaced).trim();
}

// The start tags of a text, read as the pattern
//   <([a-zA-Z][^\s/>]*)((?:[^>"']|"[^"]*"|'[^']*')*)>
// reads them (quoted values taken whole, so a ">" inside one does not end
// the tag; the longest name that lets the tag end), in a few passes over
// the text whatever it holds (tagEnds.js): a pattern engine tries every
// split between name and attributes at every "<", which a text of "<a"
// repeated makes cubic.
// Each start tag of `text` in order: { index, end, name, attributes }.
export function* startTags(text) {
  const starts = /<[a-zA-Z]/g;
  let reader = null;
  for (let match = starts.exec(text); match !== null; match = starts.exec(text)) {
    reader ??= tagReader(text);
    const at = match.index;
    const nameStop = reader.nameEnd(at + 2);
    let split = nameStop;
    let close = reader.tagEnd[nameStop];
    if (close === -1) {
      // A shorter name: one that ends at a quote whose attributes end.
      const quote = reader.lastEndingQuote(at + 2, nameStop);
      if (quote === -1) {
        starts.lastIndex = at + 1;
        continue;
      }
      split = quote;
      close = reader.tagEnd[quote];
    }
    yield { index: at, end: close + 1, name: text.slice(at + 1, split), attributes: text.slice(split, close) };
    starts.lastIndex = close + 1;
  }
}

// One attribute of a start tag with its value.
const ATTRIBUTE = /([^\s"'=<>/]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|[^\s"'=<>`]+))?/g;

const NAMED = { amp: '&', quot: '"', apos: "'", lt: '<', gt: '>', nbsp: '\u00a0' };
const ENTITY = /&(?:#(\d{1,7})|#x([0-9a-f]{1,6})|(amp|quot|apos|lt|gt|nbsp));/gi;

// Attribute values as written in HTML to their text (the references a
// serialiser writes, and numeric ones).
export function decodeAttributeValue(text) {
  if (!text.includes('&')) return text;
  return text.replace(ENTITY, (whole, decimal, hex, name) => {
    if (name) return NAMED[name.toLowerCase()];
    const code = decimal ? Number(decimal) : parseInt(hex, 16);
    return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : whole;
  });
}

// The text of a value for a double-quoted attribute.
export const escapeAttributeValue = (text) => String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;');

// Calls `visit(tagName, name, value, whole)` for every attribute of every
// start tag; `value` is the decoded text of a quoted value, null for an
// unquoted or missing one. What visit returns replaces the attribute
// (undefined keeps it).
function mapAttributes(html, visit) {
  let out = '';
  let kept = 0;
  for (const { index, end, name: tagName, attributes } of startTags(html)) {
    if (!attributes) continue;
    let changed = false;
    const rewritten = attributes.replace(ATTRIBUTE, (whole, name, double, single) => {
      const raw = double ?? single;
      const replacement = visit(tagName.toLowerCase(), name.toLowerCase(), raw === undefined ? null : decodeAttributeValue(raw), whole);
      if (replacement === undefined) return whole;
      changed = true;
      return replacement;
    });
    if (!changed) continue;
    out += `${html.slice(kept, index)}<${tagName}${rewritten}>`;
    kept = end;
  }
  return kept === 0 ? html : out + html.slice(kept);
}

function styleHasRemoteUrl(style) {
  for (const url of cssUrls(style)) {
    if (isRemoteUrl(url.inner)) return true;
  }
  return false;
}

// How many tags remoteContentDetection reads between two looks at the clock.
const TAGS_PER_LOOK = 512;

// Whether the message as received refers to remote content: an img source,
// a background attribute or a url() in a style attribute (quoted, non-empty
// values only). Yields whenever SLICE_MS have passed.
export function* remoteContentDetection(html) {
  const letPageGoOn = sliceClock();
  const text = String(html ?? '');
  let tags = 0;
  for (const tag of startTags(text)) {
    tags += 1;
    if (tags % TAGS_PER_LOOK === 0) yield* letPageGoOn();
    const tagName = tag.name.toLowerCase();
    for (const attribute of tag.attributes.matchAll(ATTRIBUTE)) {
      const raw = attribute[2] ?? attribute[3];
      if (!raw) continue;
      const name = attribute[1].toLowerCase();
      const value = decodeAttributeValue(raw);
      if (
        ((tagName === 'img' && name === 'src') || name === 'background') ? isRemoteUrl(value)
          : name === 'style' && styleHasRemoteUrl(value)
      ) {
        return true;
      }
    }
  }
  return false;
}

// The same at once.
export function detectRemoteContent(html) {
  return runAtOnce(remoteContentDetection(html));
}

// Drops every data-remote-src the message itself carries: only the
// viewer's own rewrite puts one there.
export function stripRemoteSrcAttributes(html) {
  return mapAttributes(html, (_tag, name) => (name === 'data-remote-src' ? '' : undefined));
}

// Blocked mode: remote img sources emptied, style attributes cleaned with
// blocking. Proxy mode: remote img sources moved to data-remote-src (made
// absolute) for the frame to ask for, style attributes cleaned without
// blocking.
export function rewriteRemoteContent(html, mode) {
  const blocking = mode !== PROXY;
  return mapAttributes(html, (tag, name, value) => {
    if (value === null) return undefined;
    if (tag === 'img' && name === 'src') {
      const absolute = toAbsoluteRemoteUrl(value);
      if (!isRemoteUrl(absolute)) return undefined;
      return blocking ? 'src=""' : `src="" data-remote-src="${escapeAttributeValue(absolute)}"`;
    }
    if (name === 'style') {
      const cleaned = sanitizeInlineStyle(value, blocking);
      return cleaned ? `style="${escapeAttributeValue(cleaned)}"` : '';
    }
    return undefined;
  });
}

// The rewrite of rewriteRemoteContent done on one parsed element (after
// its own data-remote-src attribute is dropped): the same result for every
// parsed document, where all values are quoted, without serialising and
// parsing the body once more.
function rewriteElement(element, blocking) {
  element.removeAttribute('data-remote-src');
  if (element.localName === 'img' && element.hasAttribute('src')) {
    const absolute = toAbsoluteRemoteUrl(element.getAttribute('src'));
    if (isRemoteUrl(absolute)) {
      element.setAttribute('src', '');
      if (!blocking) element.setAttribute('data-remote-src', absolute);
    }
  }
  if (element.hasAttribute('style')) {
    const cleaned = sanitizeInlineStyle(element.getAttribute('style'), blocking);
    if (cleaned) element.setAttribute('style', cleaned);
    else element.removeAttribute('style');
  }
}

const REWRITTEN = '[data-remote-src], img[src], [style]';

// The rewrite of every element under `root` (not `root` itself).
export function rewriteParsedBody(root, mode) {
  const blocking = mode !== PROXY;
  for (const element of root.querySelectorAll(REWRITTEN)) rewriteElement(element, blocking);
}

// Whether the body's HTML would be blank once trimmed (only text of white
// space; a no-break space is written as &nbsp;), without serialising it.
function blankBody(body) {
  for (const node of body.childNodes) {
    if (node.nodeType !== 3 || node.data.replace(/\u00a0/g, '&').trim()) return false;
  }
  return true;
}

// How many elements DOMPurify is given at once (a step runs SLICE_MS,
// shared/slices.js, before it lets the page go on). A piece takes DOMPurify about 10 µs an
// element, so a slice stays well under a tenth of a second.
export const ELEMENTS_PER_PIECE = 2000;

// Elements whose children parse as they would at the top of the body: a
// large one is cleaned as its own start and end tag around its children,
// piece by piece, rather than as one piece.
const CONTAINERS = new Set(['div', 'center', 'blockquote']);
// How many containers deep the pieces are looked for.
const CONTAINER_LEVELS = 8;

// How many elements the first piece of a body given out part by part
// holds: small, so the beginning of a long body is shown early.
export const FIRST_PIECE = 200;

// The body's nodes in pieces of about `piece` elements, each rewritten,
// written out and sanitised as HTML text; the sanitised pieces joined
// are the sanitised body (the body's HTML is the pieces' HTML one after
// another, and each piece starts and ends between two nodes of the body or
// of a container). With `onPart`, each part is also given to it as soon as
// it is made: {kind: 'nodes', html} for a sanitised piece, {kind: 'open',
// html} for a container's sanitised element (empty: the parts that follow
// go into it) and {kind: 'close'} where it ends, each with the `text` it
// adds to the joined body; the first piece is then FIRST_PIECE elements at
// most, and a step ends after it.
//
// `take(body, final)` walks what the body holds; before the document is
// complete (`final` false), only the nodes the parser is done with: not
// the last child of its parent, nor the node just before a last-child
// table (where the parser puts what it moves out of a table). Each taken
// node is moved out of the document; a container is removed once it is
// cleaned. Yields whenever SLICE_MS have passed. `joined()`: the pieces
// so far as one text; `begun()`: whether anything was taken.
function pieceWalk(mode, piece, onPart) {
  const letPageGoOn = sliceClock();
  const blocking = mode !== PROXY;
  const out = [];
  // The nodes of a piece are moved into a holder and written out at once.
  let holder = null;
  let pending = [];
  let weight = 0;
  let limit = onPart ? Math.min(FIRST_PIECE, piece) : piece;
  // The body and the containers being cleaned, innermost last.
  const frames = [];
  const give = (part) => {
    out.push(part.text);
    onPart?.(part);
  };
  function* flush() {
    const first = limit !== piece && pending.length > 0;
    if (pending.length > 0) {
      holder.replaceChildren(...pending);
      // Each piece rewritten as it is cleaned, so the first is ready
      // without the whole body's rewrite before it.
      for (const element of holder.querySelectorAll(REWRITTEN)) rewriteElement(element, blocking);
      const html = sanitizeForViewer(holder.innerHTML);
      holder.replaceChildren();
      give({ kind: 'nodes', html, text: html });
      limit = piece;
    }
    pending = [];
    weight = 0;
    if (first) yield;
    else yield* letPageGoOn();
  }
  const unsettled = (node) => {
    const next = node.nextSibling;
    return next === null || (next.nextSibling === null && next.localName === 'table');
  };
  // The sanitised start tag of a large container, or null.
  function shellOf(node, size, level) {
    if (size <= limit || level >= CONTAINER_LEVELS || !CONTAINERS.has(node.localName)) return null;
    const element = node.cloneNode(false);
    rewriteElement(element, blocking);
    const shell = sanitizeForViewer(element.outerHTML);
    return shell.startsWith(`<${node.localName}`) && shell.endsWith(`</${node.localName}>`) ? shell : null;
  }
  function* take(body, final) {
    if (frames.length === 0) {
      holder = body.ownerDocument.createElement('div');
      frames.push({ parent: body, level: 0 });
    }
    while (frames.length > 0) {
      const frame = frames[frames.length - 1];
      // The children before `node` are taken: in the pending piece, or
      // moved out already.
      const node = pending.length > 0 ? pending[pending.length - 1].nextSibling : frame.parent.firstChild;
      if (!node) {
        if (!final && (frames.length === 1 || unsettled(frame.parent))) return;
        if (frames.length === 1) return;
        yield* flush();
        give({ kind: 'close', text: `</${frame.parent.localName}>` });
        frame.parent.remove();
        frames.pop();
        continue;
      }
      const open = !final && unsettled(node);
      // A wrapper for each of a hundred thousand nodes at once costs the
      // page a long collection of garbage: the walk holds only the pieces.
      const size = node.firstElementChild ? 1 + node.getElementsByTagName('*').length : node.nodeType === 1 ? 1 : 0;
      const shell = shellOf(node, size, frame.level);
      if (shell !== null) {
        yield* flush();
        give({ kind: 'open', html: shell, text: shell.slice(0, -`</${node.localName}>`.length) });
        frames.push({ parent: node, level: frame.level + 1 });
        continue;
      }
      if (open) return;
      pending.push(node);
      weight += size;
      if (weight >= limit) yield* flush();
    }
  }
  return {
    take,
    *finish() {
      yield* flush();
      return out.join('');
    },
    begun: () => out.length > 0 || pending.length > 0,
  };
}

// The pieces of a complete body (see pieceWalk), joined.
function* sanitisedPieces(body, mode, piece, onPart) {
  const walk = pieceWalk(mode, piece, onPart);
  yield* walk.take(body, true);
  return yield* walk.finish();
}

// A long body prepared as it is parsed: the nesting pass gives the parser
// its text part by part, and after each part the walk takes and cleans
// what the parser is done with, so the first piece is ready long before
// the end is parsed. Null for a body the parser makes nothing of (no
// body element, or only white space), which is cleaned as text.
function* streamedPreparation(text, mode, piece, onPart) {
  const doc = new DOMParser().parseFromString('', 'text/html');
  const walk = pieceWalk(mode, piece, onPart);
  const usable = () => doc.body?.localName === 'body';
  doc.open();
  try {
    const parts = nestingCapped(text, MAX_KEPT_DEPTH, PARSE_CHUNK);
    for (let step = parts.next(); !step.done; step = parts.next()) {
      if (typeof step.value !== 'string') {
        yield;
        continue;
      }
      doc.write(step.value);
      if (usable()) yield* walk.take(doc.body, false);
      else yield;
    }
  } finally {
    doc.close();
  }
  if (!usable() || (!walk.begun() && blankBody(doc.body))) return null;
  yield* walk.take(doc.body, true);
  return yield* walk.finish();
}

// How much of a long text one write gives the parser.
export const PARSE_CHUNK = 64 * 1024;

const PARSE_PROBE = '<p>a<b>b</p>c<table><tr><td>d<i>e</table>f\r\ng';
let writtenParseHolds = null;

// Whether a document written in parts holds the tree one parse makes
// (checked once, on a text cut inside a tag; a parser that cannot be
// written to leaves the single parse).
function writtenParseWorks() {
  if (writtenParseHolds === null) {
    try {
      const doc = new DOMParser().parseFromString('', 'text/html');
      doc.open();
      doc.write(PARSE_PROBE.slice(0, 17));
      doc.write(PARSE_PROBE.slice(17));
      doc.close();
      writtenParseHolds = doc.body?.innerHTML === new DOMParser().parseFromString(PARSE_PROBE, 'text/html').body.innerHTML;
    } catch {
      writtenParseHolds = false;
    }
  }
  return writtenParseHolds;
}

// The document of a long text, the parser given it PARSE_CHUNK at a time
// (each part ending just before a "<") and keeping its state between the
// writes, as for a page arriving over the network: the same tree as one
// parse, in tasks the page can go on between. Yields whenever SLICE_MS
// have passed.
function* parsedInParts(text) {
  const letPageGoOn = sliceClock();
  const doc = new DOMParser().parseFromString('', 'text/html');
  doc.open();
  try {
    for (let at = 0; at < text.length; ) {
      const cut = text.indexOf('<', at + PARSE_CHUNK);
      const end = cut === -1 ? text.length : cut;
      doc.write(text.slice(at, end));
      at = end;
      yield* letPageGoOn();
    }
  } finally {
    doc.close();
  }
  return doc;
}

// The steps of preparing a body for the frame: nesting capped, parsed (the
// body's content only), the message's own data-remote-src removed,
// rewritten by mode and sanitised, yielding between pieces. A body the
// parser makes nothing of (or a failing parse, or a frameset for a body)
// goes through the same steps as text. Should the text steps fail as well,
// the message shows no body rather than stopping the page. `piece`: the
// elements per piece; `inParts`: a long text is parsed in parts, each a
// step (else at once, the quicker way when nothing runs between steps);
// `onPart`: given each sanitised part as it is made (see sanitisedPieces;
// a body cleaned as text comes as one part, of kind 'whole' when parts
// came before it: it replaces them).
export function* bodyPreparation(html, mode, piece = ELEMENTS_PER_PIECE, inParts = false, onPart = undefined) {
  if (!html) return '';
  let given = false;
  const giving = onPart && ((part) => {
    given = true;
    onPart(part);
  });
  if (onPart && inParts && html.length > PARSE_CHUNK && writtenParseWorks()) {
    try {
      const streamed = yield* streamedPreparation(String(html), mode, piece, giving);
      if (streamed !== null) return streamed;
    } catch {
      // Prepared again below, as one parse, then as text.
    }
    if (given) {
      // What was given is taken back by the whole body prepared anew.
      const whole = yield* bodyPreparation(html, mode, piece, inParts);
      onPart({ kind: 'whole', html: whole, text: whole });
      return whole;
    }
  }
  // The page goes on between the steps once SLICE_MS have passed: a body
  // whose parse and first piece fit in a slice waits for no other task.
  const letPageGoOn = sliceClock();
  const text = yield* nestingCapped(String(html));
  yield* letPageGoOn();
  let body = null;
  try {
    body =
      inParts && text.length > PARSE_CHUNK && writtenParseWorks()
        ? (yield* parsedInParts(text)).body
        : new DOMParser().parseFromString(text, 'text/html').body;
  } catch {
    body = null;
  }
  if (body && body.localName === 'body' && !blankBody(body)) {
    yield* letPageGoOn();
    try {
      return yield* sanitisedPieces(body, mode, piece, giving);
    } catch {
      // Cleaned as text below.
    }
  }
  let whole = '';
  try {
    whole = sanitizeForViewer(rewriteRemoteContent(stripRemoteSrcAttributes(text), mode));
  } catch {
    // No body rather than a stopped page.
  }
  // Parts given before a failure are taken back by the whole text.
  onPart?.({ kind: given ? 'whole' : 'nodes', html: whole, text: whole });
  return whole;
}

// What a generator of steps returns, its steps run at once.
function runAtOnce(steps) {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// The body HTML for the frame, prepared at once.
export function prepareBodyHtml(html, mode, piece = ELEMENTS_PER_PIECE) {
  return runAtOnce(bodyPreparation(html, mode, piece));
}

// The body HTML in slices (null once `cancelled()` holds); `onPart` as
// for bodyPreparation, `pause` as for runInSlices.
export function prepareBodyHtmlInSlices(
  html,
  mode,
  cancelled = () => false,
  piece = ELEMENTS_PER_PIECE,
  onPart = undefined,
  pause = undefined,
) {
  return runInSlices(bodyPreparation(html, mode, piece, true, onPart), cancelled, pause);
}

// Prepared bodies kept for the next opening of the same body in the same
// mode (the preparation depends on nothing else), the least recently used
// dropped first once they hold more than KEPT_CHARACTERS of text, bodies
// and prepared results together. A body that was given out in parts keeps
// its parts too (counted as a second copy), so that its next opening shows
// it from its first part as the first did.
export const KEPT_CHARACTERS = 16 * 1024 * 1024;
const kept = new Map();
let keptCharacters = 0;

const keptKey = (html, mode) => (mode === PROXY ? `p${html}` : `b${html}`);
const keptSize = (key, entry) => key.length + entry.body.length * (entry.parts ? 2 : 1);

function keptEntry(html, mode) {
  const key = keptKey(html, mode);
  const entry = kept.get(key);
  if (entry === undefined) return null;
  kept.delete(key);
  kept.set(key, entry);
  return entry;
}

export function keptPreparation(html, mode) {
  return keptEntry(html, mode)?.body ?? null;
}

// The parts a kept body was given out in, or null.
export function keptParts(html, mode) {
  return keptEntry(html, mode)?.parts ?? null;
}

export function keepPreparation(html, mode, body, parts = null) {
  const key = keptKey(html, mode);
  const entry = { body, parts: parts && parts.length > 1 ? parts : null };
  const size = keptSize(key, entry);
  if (size > KEPT_CHARACTERS) return;
  const old = kept.get(key);
  if (old !== undefined) {
    kept.delete(key);
    keptCharacters -= keptSize(key, old);
  }
  kept.set(key, entry);
  keptCharacters += size;
  for (const [oldest, value] of kept) {
    if (keptCharacters <= KEPT_CHARACTERS) break;
    kept.delete(oldest);
    keptCharacters -= keptSize(oldest, value);
  }
}

// Whether a kept body's message refers to remote content, as its detection
// found (remoteContentDetection), or null when that is not kept with it.
export function keptRemoteContent(html) {
  for (const mode of [BLOCKED, PROXY]) {
    const found = kept.get(keptKey(html, mode))?.remote;
    if (found !== undefined) return found;
  }
  return null;
}

// Keeps what the detection found with the body's kept preparations.
export function keepRemoteContent(html, found) {
  for (const mode of [BLOCKED, PROXY]) {
    const entry = kept.get(keptKey(html, mode));
    if (entry !== undefined) entry.remote = found;
  }
}

export function forgetPreparations() {
  kept.clear();
  keptCharacters = 0;
}
