// Removal of @import rules from a style sheet's text. A rule is found by
// its at-keyword as the style engine reads it: the name after "@" with its
// CSS escapes decoded ("@\69mport", "@\000049 mport", "@im\port") and
// compared without ASCII case. Strings and comments are passed over whole,
// so neither hides a rule nor is taken for one. A rule found is replaced by
// one space (never joining what stood around it into new text, such as a
// "<" and a "/style>") up to its ";", the end of its block or the end of
// the sheet, whichever comes first.

const HEX_DIGIT = /[0-9a-fA-F]/;
const NAME_CHAR = /[a-zA-Z0-9_\-\u0080-\uffff]/;
const NEWLINE = /[\n\r\f]/;
const WHITESPACE = /[ \t\n\r\f]/;

// The escape at `at` (a "\"): {text, end}, or null when "\" starts none
// (a newline after it, or the end of the text).
function escapeAt(css, at) {
  const next = css[at + 1];
  if (next === undefined || NEWLINE.test(next)) return null;
  if (!HEX_DIGIT.test(next)) return { text: next, end: at + 2 };
  let end = at + 1;
  while (end < css.length && end - at <= 6 && HEX_DIGIT.test(css[end])) end += 1;
  const code = Number.parseInt(css.slice(at + 1, end), 16);
  if (css[end] === '\r' && css[end + 1] === '\n') end += 2;
  else if (end < css.length && WHITESPACE.test(css[end])) end += 1;
  const valid = code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
  return { text: valid ? String.fromCodePoint(code) : '\ufffd', end };
}

// The name of the at-keyword whose "@" stands at `at`: {name, end}.
function atKeywordName(css, at) {
  let name = '';
  let end = at + 1;
  while (end < css.length) {
    if (css[end] === '\\') {
      const escape = escapeAt(css, end);
      if (!escape) break;
      name += escape.text;
      end = escape.end;
    } else if (NAME_CHAR.test(css[end])) {
      name += css[end];
      end += 1;
    } else break;
  }
  return { name, end };
}

// Where the string opened by the quote at `at` ends (after its closing
// quote, or at the newline or end that cuts it off).
function stringEnd(css, at) {
  const quote = css[at];
  let end = at + 1;
  while (end < css.length) {
    const c = css[end];
    if (c === quote) return end + 1;
    if (NEWLINE.test(c)) return end;
    end += c === '\\' ? 2 : 1;
  }
  return css.length;
}

const commentEnd = (css, at) => {
  const close = css.indexOf('*/', at + 2);
  return close === -1 ? css.length : close + 2;
};

// Where the at-rule that starts at `from` ends: after its ";" or its
// block, or before a "}" that closes the block around it.
function ruleEnd(css, from) {
  let depth = 0;
  let end = from;
  while (end < css.length) {
    const c = css[end];
    if (c === '"' || c === "'") end = stringEnd(css, end);
    else if (c === '/' && css[end + 1] === '*') end = commentEnd(css, end);
    else if (c === '\\') end += 2;
    else {
      if (c === '(' || c === '[' || c === '{') depth += 1;
      else if (c === '}' && depth === 0) return end;
      else if (c === ')' || c === ']' || c === '}') {
        depth = Math.max(0, depth - 1);
        if (depth === 0 && c === '}') return end + 1;
      } else if (c === ';' && depth === 0) return end + 1;
      end += 1;
    }
  }
  return css.length;
}

export function withoutCssImports(css) {
  const text = String(css ?? '');
  if (!text.includes('@')) return text;
  let out = '';
  let kept = 0;
  let at = 0;
  while (at < text.length) {
    const c = text[at];
    if (c === '"' || c === "'") at = stringEnd(text, at);
    else if (c === '/' && text[at + 1] === '*') at = commentEnd(text, at);
    else if (c === '\\') at += 2;
    else if (c === '@') {
      const { name, end } = atKeywordName(text, at);
      if (name.replace(/[A-Z]/g, (letter) => letter.toLowerCase()) === 'import') {
        out += `${text.slice(kept, at)} `;
        at = ruleEnd(text, end);
        kept = at;
      } else at = end;
    } else at += 1;
  }
  return kept === 0 ? text : out + text.slice(kept);
}
