// A long text cut into pieces for drawing: each piece ends after a line
// break where one lies within `limit` characters, else after `limit`
// characters. Joined, the pieces are the text again.
export const CHUNK_LIMIT = 16384;

export function textChunks(text, limit = CHUNK_LIMIT) {
  const chunks = [];
  let start = 0;
  while (text.length - start > limit) {
    const breakAt = text.lastIndexOf('\n', start + limit - 1);
    const end = breakAt >= start ? breakAt + 1 : start + limit;
    chunks.push(text.slice(start, end));
    start = end;
  }
  if (start < text.length || chunks.length === 0) chunks.push(text.slice(start));
  return chunks;
}

// A first guess of a piece's height in lines before it is drawn: its line
// breaks, and its long lines wrapped at about `perLine` characters.
export function estimatedLines(chunk, perLine = 100) {
  let lines = 0;
  let from = 0;
  while (from <= chunk.length) {
    let end = chunk.indexOf('\n', from);
    if (end === -1) end = chunk.length;
    lines += Math.max(1, Math.ceil((end - from) / perLine));
    from = end + 1;
  }
  return lines;
}
