import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../test/store.js';
import {
  escapeHtml,
  forwardBlock,
  forwardSubject,
  quoteBodyHtml,
  quoteFontSize,
  replyAllCc,
  replyHeadersFromSource,
  replyQuote,
  replySubject,
  signatureBlock,
  withSignature,
} from './builders.js';
import { prefillFromMessage, startMessageTo, startNewMessage } from './index.js';
import { purifier } from '../../shared/purify.js';
import { quoteProfileSanitize } from './quoteProfile.js';

const GAP = `\n${' '.repeat(16)}`;
const QUOTE_OPEN = '<blockquote type="cite" dir="auto" style="margin:8px 0 0 0; padding-left:12px; border-left:3px solid #dadce0; overflow:hidden;">';
const NO_BODY = '<div style="color:#5f6368;">(no message body)</div>';

describe('escapeHtml and the signature', () => {
  it('escapes & first, then < > " \'', () => {
    expect(escapeHtml(`a&b<c>"d'&lt;`)).toBe('a&amp;b&lt;c&gt;&quot;d&#39;&amp;lt;');
    expect(escapeHtml(undefined)).toBe('');
  });

  it.each([
    [null, ''],
    [{ signature: '  \n ' }, ''],
    [{ signature: ' Best,\nAnn <ann@x> ' }, '<div>Best,<br>Ann &lt;ann@x&gt;</div><br><br>'],
  ])('signatureBlock of %j', (account, html) => {
    expect(signatureBlock(account)).toBe(html);
  });

  it('withSignature puts the signature above the body, with the line feeds and spaces', () => {
    expect(withSignature({ signature: 'S\nT' }, '<br><br>Q  \n')).toBe(`<div>S<br>T</div>${GAP}<br><br>${GAP}<br><br>Q`);
    expect(withSignature({ signature: ' ' }, 'Q  ')).toBe('Q  ');
    expect(withSignature(null, 'Q')).toBe('Q');
  });
});

describe('quote and forward blocks', () => {
  const message = {
    from: 'Ann <ann@example.test>',
    to: 'me@example.test',
    cc: '',
    date: 'Mon, 1 Jun 2026 10:00:00 +0000',
    subject: 'Plans & more',
    body: 'line one\nline two',
    body_html: '',
    has_html: false,
  };

  it('reply quote of a plain-text body', () => {
    expect(replyQuote(message, 14)).toBe(
      '<br><br><div style="color:#5f6368; font-size: 14px; margin-top:12px;">On Mon, 1 Jun 2026 10:00:00 +0000, Ann &lt;ann@example.test&gt; wrote:</div>' +
        `${QUOTE_OPEN}<div style="color:#5f6368; white-space:pre-wrap;"><div dir="auto">line one</div><div dir="auto">line two</div></div></blockquote>`,
    );
  });

  it('reply quote with empty date, empty from and no body', () => {
    expect(replyQuote({ date: '', from: 'a@b' }, 16)).toBe(
      `<br><br><div style="color:#5f6368; font-size: 16px; margin-top:12px;">On , a@b wrote:</div>${QUOTE_OPEN}${NO_BODY}</blockquote>`,
    );
    expect(replyQuote({ date: 'D', from: '' }, 14)).toContain('>On D wrote:</div>');
  });

  it('forward block lists the non-empty lines in order', () => {
    expect(forwardBlock(message, 15)).toBe(
      '<br><br><div style="color:#202124; font-size: 15px; margin-top:12px;">---------- Forwarded message ---------</div>' +
        '<div style="font-size: 15px; color:#5f6368; margin:8px 0 12px 0;">' +
        '<div><strong>From:</strong> Ann &lt;ann@example.test&gt;</div>' +
        '<div><strong>Date:</strong> Mon, 1 Jun 2026 10:00:00 +0000</div>' +
        '<div><strong>Subject:</strong> Plans &amp; more</div>' +
        '<div><strong>To:</strong> me@example.test</div></div>' +
        `${QUOTE_OPEN}<div style="color:#5f6368; white-space:pre-wrap;"><div dir="auto">line one</div><div dir="auto">line two</div></div></blockquote>`,
    );
  });

  it.each([
    // Plain text is quoted as written: markup-like text, indentation and
    // tabs kept, blank lines around it dropped.
    [{ body: 'write to <ann@example.test> soon' }, '<div style="color:#5f6368; white-space:pre-wrap;"><div dir="auto">write to &lt;ann@example.test&gt; soon</div></div>'],
    [
      { body: '\n  \n    indented\n\tcol  &lt;b&gt;  \n\n' },
      '<div style="color:#5f6368; white-space:pre-wrap;"><div dir="auto">    indented</div><div dir="auto">\tcol  &amp;lt;b&amp;gt;</div></div>',
    ],
    [{ body: '  ' }, ''],
    [{ has_html: true, body_html: '', body: 'a < b' }, '<div style="color:#5f6368; white-space:pre-wrap;"><div dir="auto">a &lt; b</div></div>'],
    [{ has_html: false, body_html: '<b>x</b>', body: 'plain' }, '<div style="color:#5f6368; white-space:pre-wrap;"><div dir="auto">plain</div></div>'],
    [{ has_html: true, body_html: '<p>Hi</p>' }, '<p dir="auto">Hi</p>'],
    // Each quoted line keeps its direction: its own dir, else that of its text.
    [{ has_html: true, body_html: '<p dir="RTL">مرحبا</p><div>Hello<p dir="bogus">x</p></div>' }, '<p dir="rtl">مرحبا</p><div dir="auto">Hello<p dir="auto">x</p></div>'],
    [{ body: 'مرحبا\n\nHello' }, '<div style="color:#5f6368; white-space:pre-wrap;"><div dir="auto">مرحبا</div><div dir="auto"><br></div><div dir="auto">Hello</div></div>'],
  ])('quoteBodyHtml of %j', (message, html) => {
    expect(quoteBodyHtml(message)).toBe(html);
  });

  // A theme's font size is drawn only as a finite number.
  it.each([
    [{ fontSize: 18 }, 18],
    [{ fontSize: '18px;}<script>' }, 14],
    [{ fontSize: Number.NaN }, 14],
    [null, 14],
  ])('quote font size of %j', (theme, size) => {
    expect(quoteFontSize(theme)).toBe(size);
  });
});

describe('the quote profile', () => {
  const quote = (html) => quoteProfileSanitize(String(html).trim());
  it.each([
    ['<p>a<script>alert(1)</script>b</p>', '<p>ab</p>'],
    ['<img src="x" onerror="alert(1)" alt="pic">', 'pic'],
    ['<img src="http://127.0.0.1:9/t.png" alt="Logo" width="10">', 'Logo'],
    ['<img src="https://x.test/a.png">tail', 'tail'],
    ['<img src="cid:part1@x" alt="c">', '<img src="cid:part1@x" alt="c">'],
    ['<img src="data:image/png;base64,AAAA">', '<img src="data:image/png;base64,AAAA">'],
    ['<style>body{background:url(http://x/y)}</style><p>t</p>', '<p>t</p>'],
    ['<p style="color:red; background:url(http://x/y); font-weight:bold">t</p>', '<p style="color:red; font-weight:bold">t</p>'],
    ['<p style="background:u\\72 l(http://x/y)">t</p>', '<p>t</p>'],
    ['<p style="width:expression(alert(1))">t</p>', '<p>t</p>'],
    ['<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['<a href=" JaVaScRiPt:alert(1)">x</a>', '<a>x</a>'],
    ['<a href="HTTPS://x.test/">x</a><a href="mailto:a@b">m</a>', '<a href="HTTPS://x.test/">x</a><a href="mailto:a@b">m</a>'],
    ['<a href="/relative">x</a><a href="cid:z">y</a>', '<a>x</a><a>y</a>'],
    ['<table background="http://x/bg.png"><tbody><tr><td>t</td></tr></tbody></table>', '<table><tbody><tr><td>t</td></tr></tbody></table>'],
    ['<form action="http://x/"><input value="v"></form><video src="http://x/v"></video><iframe src="http://x/"></iframe>ok', 'ok'],
    ['<p>x<svg><image href="http://x/s.png"/></svg></p>', '<p>x</p>'],
    // Nothing is placed outside the quote block.
    [
      '<div style="position:fixed;top:0;left:0;width:100vw;height:100vh;background:#c00;z-index:2147483647">x</div>',
      '<div style="background:#c00">x</div>',
    ],
    ['<p style="position: relative; top: -40px; color: red">t</p>', '<p style="position: relative; color: red">t</p>'],
    ['<p style="position:relative !important;inset:0;inset-inline-start:0;bottom:0;right:0">t</p>', '<p style="position:relative !important">t</p>'],
    ['<p style="POSITION: Absolute !important">t</p><p style="position:sticky">u</p><p style="po\\73 ition:fixed">v</p>', '<p>t</p><p>u</p><p>v</p>'],
    ['<p style="transform:translate(-50%);-webkit-transform:scale(9);translate:10px;rotate:1deg;scale:4">t</p>', '<p>t</p>'],
    ['<p style="margin-top:-50vh;font-size:2vmax;width:calc(100dvw - 1px);height:.5svh;width:50%">t</p>', '<p style="width:50%">t</p>'],
  ])('%s', (html, quoted) => {
    expect(quote(html)).toBe(quoted);
  });

  // DOMPurify answers null for a body it takes for a frameset.
  it.each(['<div><frameset>', '<div><frameset onpageshow="alert(1)">', '<frameset onpageshow="alert(1)">'])(
    '%s quotes as an empty body',
    (html) => {
      expect(quote(html)).toBe('');
      expect(replyQuote({ has_html: true, body_html: html, date: 'D', from: 'F' }, 14)).toContain(`${QUOTE_OPEN}${NO_BODY}</blockquote>`);
    },
  );

  it('a sanitiser that throws leaves an empty quote', () => {
    const spy = vi.spyOn(purifier, 'sanitize').mockImplementation(() => {
      throw new Error('boom');
    });
    try {
      expect(quote('<p>x</p>')).toBe('');
    } finally {
      spy.mockRestore();
    }
  });
});

describe('subjects, reply all and threading headers', () => {
  it.each([
    ['Re: hi', 'Re: hi', 'Fwd: Re: hi'],
    ['Re:hi', 'Re:hi', 'Fwd: Re:hi'],
    ['RE: hi', 'Re: RE: hi', 'Fwd: RE: hi'],
    ['', 'Re: ', 'Fwd: '],
    ['Fw: x', 'Re: Fw: x', 'Fwd: Fw: x'],
    ['Fwd: x', 'Re: Fwd: x', 'Fwd: x'],
    [undefined, 'Re: ', 'Fwd: '],
  ])('subject %j: reply %j, forward %j', (subject, reply, forward) => {
    expect([replySubject(subject), forwardSubject(subject)]).toEqual([reply, forward]);
  });

  it.each([
    ['own address behind a display name is dropped', { from: 'a@x', to: 'Me <ME@example.test>, b@x' }, 'me@example.test', 'b@x'],
    ['the sender only where the whole From text is contained', { from: 'Ann <a@x>', to: 'a@x, Ann <a@x>, c@x' }, '', 'a@x, c@x'],
    ['repeats kept once, To before Cc', { from: 's@x', to: 'b@x, c@x', cc: 'c@x, b@x , d@x,,' }, 'me@x', 'b@x, c@x, d@x'],
    ['exact comparison of repeats', { from: 's@x', to: 'b@x', cc: 'B@x' }, '', 'b@x, B@x'],
  ])('reply all: %s', (_name, message, own, cc) => {
    expect(replyAllCc(message, own)).toBe(cc);
  });

  it.each([
    ['a quoted "Last, First" name stays one entry', { from: 's@x', to: '"Doe, Jane" <j@x>, k@x' }, 'k@x', '"Doe, Jane" <j@x>'],
    ['the own quoted entry is dropped whole', { from: 's@x', to: '"Doe, Jane" <j@x>, k@x' }, 'j@x', 'k@x'],
    ['the sender written "Last, First" is dropped whole', { from: '"Müller, José" <jose@x>', to: 'a@x, "Müller, José" <jose@x>' }, '', 'a@x'],
    ['escaped quotes, comments and brackets', { from: 's@x', to: '"a \\" b, c" <a@x>, b@x (home, work), <c,d@x>' }, '', '"a \\" b, c" <a@x>, b@x (home, work), <c,d@x>'],
  ])('reply all: %s', (_name, message, own, cc) => {
    expect(replyAllCc(message, own)).toBe(cc);
  });

  it.each([
    ['plain', 'Message-ID: <m1@x>\nReferences: <r0@x>\n\nbody', '<m1@x>', '<r0@x> <m1@x>'],
    ['folded on the next line, CRLF', 'Subject: s\r\nMessage-Id:\r\n   <m2@x>\r\n\r\nb', '<m2@x>', '<m2@x>'],
    ['folded References', 'References: <a@x>\n\t<b@x>\nMessage-ID: <m@x>\n\n', '<m@x>', '<a@x> <b@x> <m@x>'],
    ['missing Message-ID', 'References: <r@x>\n\nMessage-ID: <body@x>', '', '<r@x>'],
    ['nothing', '', '', ''],
    ['no source', undefined, '', ''],
    ['a body line is never taken', 'Subject: s\n\nMessage-ID: <body@x>\n', '', ''],
  ])('replyHeadersFromSource: %s', (_name, source, inReplyTo, references) => {
    expect(replyHeadersFromSource(source)).toEqual({ inReplyTo, references });
  });
});

describe('starters', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const account = { id: 'a1', username: 'me@example.test', signature: 'Me' };
  const openMessage = {
    from: 'Ann <ann@example.test>',
    to: 'me@example.test, bob@example.test',
    cc: 'Ann <ann@example.test>, cat@example.test',
    date: 'D',
    subject: 'Hello',
    body: 'Hi there',
    has_html: false,
    raw_source: 'Message-ID: <m@x>\r\nReferences: <r@x>\r\n\r\nHi there',
  };
  const storeWith = (extra = {}) => {
    const store = createAppStore({ accounts: [account], activeAccountId: 'a1', openMessage, ...extra });
    store.refs.composeEditorRef = document.createElement('div');
    return store;
  };

  it('a new message holds the signature, the editor gets it after a zero-delay timer', () => {
    const store = storeWith({ composeTo: 'old', composeInReplyTo: '<x>' });
    startNewMessage(store);
    expect(store.get()).toMatchObject({ composeTo: '', composeInReplyTo: '', composeHtml: '<div>Me</div><br><br>', composeOpen: true });
    expect(store.refs.composeEditorRef.innerHTML).toBe('');
    vi.advanceTimersByTime(0);
    expect(store.refs.composeEditorRef.innerHTML).toBe('<div>Me</div><br><br>');
  });

  it('a message to one address: no signature, no threading, the editor emptied', () => {
    const store = storeWith();
    prefillFromMessage(store, 'reply');
    vi.advanceTimersByTime(0);
    startMessageTo(store, ' x@y ');
    expect(store.get()).toMatchObject({ composeTo: ' x@y ', composeSubject: '', composeHtml: '', composeInReplyTo: '', composeReferences: '' });
    vi.advanceTimersByTime(0);
    expect(store.refs.composeEditorRef.innerHTML).toBe('');
  });

  it.each([
    ['reply', 'Ann <ann@example.test>', '', 'Re: Hello', '<m@x>', '<r@x> <m@x>'],
    ['reply_all', 'Ann <ann@example.test>', 'bob@example.test, cat@example.test', 'Re: Hello', '<m@x>', '<r@x> <m@x>'],
    ['forward', '', '', 'Fwd: Hello', '', ''],
  ])('%s', (mode, to, cc, subject, inReplyTo, references) => {
    const store = storeWith({ composeBcc: 'b', composeReplyTo: 'r', activeTheme: { fontSize: 12 } });
    prefillFromMessage(store, mode);
    const block = mode === 'forward' ? forwardBlock(openMessage, 12) : replyQuote(openMessage, 12);
    const html = withSignature(account, block);
    expect(store.get()).toMatchObject({
      composeTo: to,
      composeCc: cc,
      composeBcc: '',
      composeReplyTo: '',
      composeSubject: subject,
      composeInReplyTo: inReplyTo,
      composeReferences: references,
      composeHtml: html,
      composeOpen: true,
    });
    vi.advanceTimersByTime(0);
    const drawn = document.createElement('div');
    drawn.innerHTML = html;
    expect(store.refs.composeEditorRef.innerHTML).toBe(drawn.innerHTML);
  });

  it('does nothing without an open message', () => {
    const store = storeWith({ openMessage: null });
    prefillFromMessage(store, 'reply');
    expect(store.get().composeOpen).toBe(false);
  });
});

describe('the quote\'s markup test', () => {
  // Read once over the text, it takes as markup what the pattern
  // /<\/?[A-Za-z][\s\S]*>/ takes, for every text of up to five characters
  // of its alphabet. (Its time on "<a" repeated: bench/readers-bench.mjs.)
  it('as the pattern reads it', () => {
    const MARKUP = /<\/?[A-Za-z][\s\S]*>/;
    let words = [''];
    for (let length = 0; length < 5; length += 1) {
      words = words.flatMap((word) => ['<', '/', 'a', '>', ' '].map((c) => word + c));
      for (const word of words) {
        const body = quoteBodyHtml({ has_html: true, body_html: `x${word}` });
        expect(body.startsWith('<div style="color:#5f6368; white-space:pre-wrap;">'), word).toBe(!MARKUP.test(`x${word}`));
      }
    }
  });
});
