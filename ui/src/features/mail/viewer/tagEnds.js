// Where the start tags of a text end, found in a few passes over it, so
// that a reader of tags stays linear in its input whatever the text holds.
// One pass from the right gives, for each position, where attributes
// starting there end: the index of their ">", quoted values taken whole;
// -1 when an unclosed quote or the text's end comes first. The other
// questions a reader asks go forward through the text, each answer kept
// while the positions asked about only grow.
const isWhite = (code) =>
  code === 32 || (code >= 9 && code <= 13) || (code > 127 && /\s/.test(String.fromCharCode(code)));

const isQuote = (code) => code === 34 || code === 39;

export function tagReader(text) {
  const n = text.length;
  const tagEnd = new Int32Array(n + 1);
  tagEnd[n] = -1;
  let nextDouble = -1;
  let nextSingle = -1;
  for (let i = n - 1; i >= 0; i -= 1) {
    const code = text.charCodeAt(i);
    if (code === 62) {
      tagEnd[i] = i;
    } else if (isQuote(code)) {
      const close = code === 34 ? nextDouble : nextSingle;
      tagEnd[i] = close === -1 ? -1 : tagEnd[close + 1];
    } else {
      tagEnd[i] = tagEnd[i + 1];
    }
    if (code === 34) nextDouble = i;
    else if (code === 39) nextSingle = i;
  }

  // Where a tag name from `from` on ends: the first white space, "/" or
  // ">" (the text's length when none), for `from` that only grows.
  let stop = -1;
  const nameEnd = (from) => {
    if (stop < from) {
      stop = from;
      while (stop < n) {
        const code = text.charCodeAt(stop);
        if (code === 62 || code === 47 || isWhite(code)) break;
        stop += 1;
      }
    }
    return stop;
  };

  // The last quote in [low, high) whose attributes end, or -1, for `high`
  // that only grows and, with the same `high`, `low` that only grows.
  let askedHigh = -1;
  let found = -1;
  let searchedDownTo = -1;
  const lastEndingQuote = (low, high) => {
    if (high !== askedHigh) {
      askedHigh = high;
      found = -1;
      searchedDownTo = high;
    }
    if (found !== -1) return found >= low ? found : -1;
    while (searchedDownTo > low) {
      searchedDownTo -= 1;
      if (isQuote(text.charCodeAt(searchedDownTo)) && tagEnd[searchedDownTo] !== -1) {
        found = searchedDownTo;
        return found;
      }
    }
    return -1;
  };
  return { tagEnd, nameEnd, lastEndingQuote };
}
