// Times of the page's readers of message text on hostile input (a
// measurement, not a test), in node:
//   node bench/readers-bench.mjs [--runs R] [--sizes 40,80]
// For each size in KB: one style attribute made of "url(" repeated, cleaned
// as the viewer cleans it (sanitizeInlineStyle, blocked and proxy mode) and
// searched for remote references (detectRemoteContent); the same with
// "expression(" and with an unclosed "url(\"" after each reference; a
// body of "<a" repeated, read by the viewer's tag reader
// (detectRemoteContent) and quoted as a reply quotes it (quoteBodyHtml);
// a body of "<body " repeated, read for its text direction
// (documentDirection). --only NAME runs the readers whose name holds NAME.
// A reader that is linear takes about twice as long at twice the size; a
// quadratic one four times. Medians of R runs (3 by default), in ms.
import { performance } from 'node:perf_hooks';
import { JSDOM } from 'jsdom';

const { window } = new JSDOM('<!doctype html><html><body></body></html>');
globalThis.window = window;
globalThis.document = window.document;
globalThis.DOMParser = window.DOMParser;
globalThis.Node = window.Node;

const { sanitizeInlineStyle, detectRemoteContent } = await import(
  '../src/features/mail/viewer/prepare.js'
);
const { quoteBodyHtml } = await import('../src/features/compose/builders.js');
const { documentDirection } = await import('../src/features/mail/viewer/direction.js');

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const runs = Number(option('--runs', '3'));
const sizes = option('--sizes', '40,80')
  .split(',')
  .map((kb) => Number(kb));
const only = option('--only', '');

const repeated = (unit, kb) => unit.repeat(Math.ceil((kb * 1024) / unit.length));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timed(read) {
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    const start = performance.now();
    read();
    times.push(performance.now() - start);
  }
  return median(times);
}

const readers = [
  ['style url( blocked', (kb) => { const s = repeated('url(', kb); return () => sanitizeInlineStyle(s, true); }],
  ['style url( proxy', (kb) => { const s = repeated('url(', kb); return () => sanitizeInlineStyle(s, false); }],
  ['style url(" unclosed', (kb) => { const s = repeated('url("a) ', kb); return () => sanitizeInlineStyle(s, true); }],
  ['style expression(', (kb) => { const s = repeated('expression(', kb); return () => sanitizeInlineStyle(s, true); }],
  ['detect url( in style', (kb) => {
    const html = `<p style="${repeated('url(', kb)}">x</p>`;
    return () => detectRemoteContent(html);
  }],
  ['detect <a tags', (kb) => { const html = repeated('<a', kb); return () => detectRemoteContent(html); }],
  ['direction <body tags', (kb) => { const html = repeated('<body ', kb); return () => documentDirection(html); }],
  ['quote <a markup test', (kb) => {
    const message = { has_html: true, body_html: repeated('<a', kb) };
    return () => quoteBodyHtml(message);
  }],
];

console.log(`readers of hostile text, median of ${runs} runs (ms)`);
console.log(['reader'.padEnd(24), ...sizes.map((kb) => `${kb} KB`.padStart(10))].join(''));
for (const [name, make] of readers) {
  if (only !== '' && !name.includes(only)) continue;
  const row = [name.padEnd(24)];
  for (const kb of sizes) row.push(timed(make(kb)).toFixed(1).padStart(10));
  console.log(row.join(''));
}
