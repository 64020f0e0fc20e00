import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge, heldAnswer } from '../../bridge/mock.js';
import { AI_NOT_APPLIED, execCmd, isInsertableLink, onAiImprove, onSend } from './handlers.js';
import { startMessageTo } from './index.js';

const AI_ON = { provider: 'ollama', enabled: true, ollama_model: 'm', ollama_url: 'http://127.0.0.1:9', openai_key: '' };

function setup(handlers, state = {}, editorHtml = 'Hello<div>World</div>') {
  const bridge = createMockBridge(handlers);
  installBridge(bridge);
  const store = createAppStore({ activeAccountId: 'a1', composeOpen: true, composeTo: 'bob@x.test', ...state });
  const editor = document.createElement('div');
  editor.innerHTML = editorHtml;
  store.refs.composeEditorRef = editor;
  const alerts = [];
  return { bridge, store, editor, alerts, alert: (text) => alerts.push(text) };
}

describe('onSend', () => {
  it('sends the exact arguments, empty optional fields as null, and clears everything on ok', async () => {
    const { bridge, store, editor, alert, alerts } = setup(
      { smtpSendEmail: () => ({ ok: true, message: 'Email sent successfully and saved to Sent (SMTP h:465, IMAP folder Sent)' }) },
      { composeSubject: ' S ', composeCc: 'c@x', composeReferences: '<r@x>' },
    );
    const files = [{ filename: 'a.txt', mime: 'text/plain', base64: 'YQ==' }];
    await onSend(store, files, alert);
    expect(bridge.calls).toEqual([
      {
        kind: 'command',
        name: 'smtpSendEmail',
        args: {
          accountId: 'a1',
          to: 'bob@x.test',
          cc: 'c@x',
          bcc: null,
          replyTo: null,
          inReplyTo: null,
          references: '<r@x>',
          subject: ' S ',
          bodyText: 'Hello\nWorld',
          bodyHtml: 'Hello<div>World</div>',
          attachments: files,
        },
      },
    ]);
    expect(store.get()).toMatchObject({ composeOpen: false, composeTo: '', composeCc: '', composeSubject: '', composeHtml: '', composeReferences: '', composeSending: false });
    expect(store.get().statusText).toMatch(/^Email sent successfully/);
    expect(editor.innerHTML).toBe('');
    expect(alerts).toEqual([]);
  });

  it('a send the SMTP server took without its Sent copy closes the window and tells the copy apart', async () => {
    const answer = {
      ok: true,
      message: 'Email sent by SMTP, but failed to save to any Sent folder: No valid Sent mailbox found',
      sentCopyError: 'IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed.',
    };
    const { store, alert, alerts } = setup({ smtpSendEmail: () => answer });
    const notices = [];
    await onSend(store, [], alert, (why) => notices.push(why));
    expect(store.get()).toMatchObject({ composeOpen: false, composeTo: '', composeSending: false, statusText: 'Message sent.' });
    expect(alerts).toEqual([]);
    expect(notices).toEqual([answer.sentCopyError]);
  });

  it.each([
    ['ok false', () => ({ ok: false, message: 'Invalid recipient address: a, b' }), 'Invalid recipient address: a, b', 'Send failed: Invalid recipient address: a, b'],
    ['ok false without a message', () => ({ ok: false, message: '' }), 'Send failed', 'Send failed: Send failed'],
    [
      'a rejection',
      () => {
        throw 'invalid args `to` for command `smtpSendEmail`: missing';
      },
      'Send failed (invoke): invalid args `to` for command `smtpSendEmail`: missing',
      'Send failed (invoke): invalid args `to` for command `smtpSendEmail`: missing',
    ],
  ])('%s keeps the window and fields, with the alert', async (_name, answer, status, alertText) => {
    const { store, alert, alerts } = setup({ smtpSendEmail: answer });
    await onSend(store, [], alert);
    expect(store.get()).toMatchObject({ statusText: status, composeOpen: true, composeTo: 'bob@x.test', composeSending: false });
    expect(alerts).toEqual([alertText]);
  });

  it.each([
    ['no account', { activeAccountId: '' }, 'x', 'No account selected.'],
    ['a blank To', { composeTo: '  ' }, 'x', 'Please enter a recipient.'],
    ['an empty body', {}, '   ', 'Message body is empty.'],
  ])('refuses with %s', async (_name, state, html, status) => {
    const { store, bridge } = setup({}, state, html);
    await onSend(store, []);
    expect(store.get().statusText).toBe(status);
    expect(bridge.calls).toEqual([]);
  });

  it('markup without text passes with an empty text body; the editor is read before composeHtml', async () => {
    const { store, bridge } = setup({ smtpSendEmail: () => ({ ok: true, message: '' }) }, { composeHtml: 'stale' }, '<br>');
    await onSend(store, []);
    expect(bridge.calls[0].args).toMatchObject({ bodyText: '', bodyHtml: '<br>' });
    expect(store.get().statusText).toBe('Sent');
  });

  it('a second press while sending sends nothing; a starter during the send keeps its fields', async () => {
    const held = heldAnswer();
    const { store, bridge } = setup({ smtpSendEmail: () => held.promise });
    const first = onSend(store, []);
    expect(store.get()).toMatchObject({ composeSending: true, statusText: 'Sending email...' });
    await onSend(store, []);
    expect(bridge.calls).toHaveLength(1);
    startMessageTo(store, 'next@x.test');
    held.resolve({ ok: true, message: 'Email sent successfully' });
    await first;
    expect(store.get()).toMatchObject({ composeOpen: true, composeTo: 'next@x.test', statusText: 'Email sent successfully', composeSending: false });
  });
});

describe('onAiImprove', () => {
  it('applies the answer as text nodes and line breaks, never as markup', async () => {
    const { store, editor, bridge } = setup(
      { aiImproveText: () => ({ ok: true, message: 'Dear <b>Bob</b>,\n\n<img src=x onerror=alert(1)>' }) },
      { aiSettings: AI_ON },
    );
    await onAiImprove(store, 'fix grammar and spelling errors');
    expect(bridge.calls[0].args).toEqual({ text: editor.innerText ?? 'HelloWorld', instruction: 'fix grammar and spelling errors' });
    expect(editor.innerHTML).toBe('Dear &lt;b&gt;Bob&lt;/b&gt;,<br><br>&lt;img src=x onerror=alert(1)&gt;');
    expect(editor.querySelector('img, b')).toBeNull();
    expect(store.get()).toMatchObject({ composeHtml: editor.innerHTML, statusText: 'AI improvements applied' });
  });

  it('shows the progress text while the request runs', async () => {
    const held = heldAnswer();
    const { store } = setup({ aiImproveText: () => held.promise }, { aiSettings: AI_ON });
    const running = onAiImprove(store, 'fix grammar and spelling errors');
    expect(store.get().statusText).toBe('AI is fix grammar and spelling errors...');
    held.resolve({ ok: false, message: '' });
    await running;
    expect(store.get().statusText).toBe('AI improvement failed');
  });

  it('an answer to an older request, or after the text changed, is not applied', async () => {
    const first = heldAnswer();
    const second = heldAnswer();
    const answers = [first, second];
    const { store, editor } = setup({ aiImproveText: () => answers.shift().promise }, { aiSettings: AI_ON });
    const a = onAiImprove(store, 'make this more concise');
    const b = onAiImprove(store, 'expand this with more details');
    first.resolve({ ok: true, message: 'old' });
    await a;
    expect(store.get().statusText).toBe(AI_NOT_APPLIED);
    editor.append('typed meanwhile');
    second.resolve({ ok: true, message: 'new' });
    await b;
    expect(store.get().statusText).toBe(AI_NOT_APPLIED);
    expect(editor.textContent).toBe('HelloWorldtyped meanwhile');
  });

  it.each([
    ['disabled', { ...AI_ON, enabled: false }, 'x', 'AI is not enabled. Enable it in Settings > AI Assistant'],
    ['provider none', { ...AI_ON, provider: 'none' }, 'x', 'AI is not enabled. Enable it in Settings > AI Assistant'],
    ['nothing written', AI_ON, ' <br> ', 'Please write some text first'],
  ])('%s', async (_name, aiSettings, html, status) => {
    const { store, bridge } = setup({}, { aiSettings }, html);
    await onAiImprove(store, 'i');
    expect(store.get().statusText).toBe(status);
    expect(bridge.calls).toEqual([]);
  });

  it('a rejected call', async () => {
    const { store } = setup(
      {
        aiImproveText: () => {
          throw 'Command aiImproveText not found';
        },
      },
      { aiSettings: AI_ON },
    );
    await onAiImprove(store, 'i');
    expect(store.get().statusText).toBe('AI error: Command aiImproveText not found');
  });
});

describe('editing commands and links', () => {
  it('execCmd gives false when the command throws', () => {
    const original = document.execCommand;
    document.execCommand = () => {
      throw new Error('no');
    };
    try {
      expect(execCmd('bold')).toBe(false);
    } finally {
      document.execCommand = original;
    }
  });

  it.each([
    ['https://x.test', true],
    ['HTTP://x', true],
    ['MailTo:a@b', true],
    ['javascript:alert(1)', false],
    ['data:text/html,x', false],
    ['x.test', false],
  ])('link %j insertable: %s', (url, ok) => {
    expect(isInsertableLink(url)).toBe(ok);
  });
});
