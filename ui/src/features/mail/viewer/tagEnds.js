// Where the start tags of a text end, found in a few passes over it, so
// that a reader of tags stays linear in its input whatever the text holds.
// From the right: where the attributes starting at each position end (the
// index of their ">", quoted values taken whole; -1 when an unclosed quote
// or the text's end comes first) and where a tag name starting at each
// position ends (at white space, "/" or ">"); from the left: the last quote
// at or before each position whose attributes end (where a shorter name can
// end so that the tag ends).
const isWhite = (code) =>
  code === 32 || (code >= 9 && code <= 13) || (code > 127 && /\s/.test(String.fromCharCode(code)));

export function tagReader(text) {
  const n = text.length;
  const tagEnd = new Int32Array(n + 1);
  const nameEnd = new Int32Array(n + 1);
  tagEnd[n] = -1;
  nameEnd[n] = n;
  let nextDouble = -1;
  let nextSingle = -1;
  for (let i = n - 1; i >= 0; i -= 1) {
    const code = text.charCodeAt(i);
    if (code === 62) {
      tagEnd[i] = i;
    } else if (code === 34 || code === 39) {
      const close = code === 34 ? nextDouble : nextSingle;
      tagEnd[i] = close === -1 ? -1 : tagEnd[close + 1];
    } else {
      tagEnd[i] = tagEnd[i + 1];
    }
    nameEnd[i] = code === 62 || code === 47 || isWhite(code) ? i : nameEnd[i + 1];
    if (code === 34) nextDouble = i;
    else if (code === 39) nextSingle = i;
  }
  const lastEndingQuote = new Int32Array(n + 1);
  let last = -1;
  for (let i = 0; i < n; i += 1) {
    const code = text.charCodeAt(i);
    if ((code === 34 || code === 39) && tagEnd[i] !== -1) last = i;
    lastEndingQuote[i] = last;
  }
  return { tagEnd, nameEnd, lastEndingQuote };
}
