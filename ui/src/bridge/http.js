// The browser-test implementation: commands go over HTTP to the test server,
// which pipes them to the test command driver. Only a loopback address is
// accepted, so a page can never be pointed at another machine.

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

export function loopbackBase(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' || !LOOPBACK_HOSTS.has(url.hostname) || url.port === '') return null;
  return url.origin;
}

function refusing(text) {
  const refuse = () => Promise.reject(`Refusing the test bridge address ${text}: it must be http://127.0.0.1:{port}`);
  return { invoke: refuse, operation: refuse, listen: refuse };
}

export function createHttpBridge(text, fetchImpl = (...a) => fetch(...a)) {
  const base = loopbackBase(text);
  if (!base) return refusing(text);
  const events = new EventTarget();

  // Settles like the desktop host: the value, or a rejection with a text.
  async function post(path, body) {
    let answer;
    try {
      const response = await fetchImpl(`${base}${path}`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(body),
      });
      answer = await response.json();
    } catch (error) {
      throw String(error);
    }
    if (answer.status === 'resolved') return answer.value;
    throw typeof answer.value === 'string' ? answer.value : JSON.stringify(answer.value);
  }

  return {
    invoke: (name, args) => post('/invoke', { cmd: name, args: args ?? {} }),
    async operation(name, args) {
      const value = await post('/operation', { name, args: args ?? {} });
      const local = name === 'event.emit' || (name === 'event.emitTo' && args?.target === 'main');
      if (local) events.dispatchEvent(new CustomEvent(args.event, { detail: args.payload ?? null }));
      return value;
    },
    async listen(event, handler) {
      const onEvent = (e) => handler({ event, payload: e.detail });
      events.addEventListener(event, onEvent);
      return () => events.removeEventListener(event, onEvent);
    },
  };
}
