// The stand-in desktop host for the browser tests: before any page script
// runs it defines window.__vantaroHost, the object the page's desktop bridge
// expects, and forwards every command to the test server on the page's own
// origin (POST /host/invoke), which runs it in the driver. It logs every
// call in the order the page made it; answers a command, dialog or file
// operation from the test's script where the back end cannot give the case
// (a value, a rejection, or held until the test releases it); and, once the
// page has loaded, delivers the driver's events as the desktop host does
// (DOM events on the window), and the test's own.
//
// In the page, window.__standIn offers: log (the calls), held() and
// unsettled() (the calls not answered yet), release(name,
// outcome) (settles every held call of that name: with `outcome`
// {value} / {reject}, or else by the back end), script(name, rule) and
// emit(event, payload).

function standIn(initial) {
  const log = [];
  const rules = { ...initial };
  const held = [];
  let unsettled = 0;
  let nextListener = 1;
  const realFetch = window.fetch.bind(window);

  async function backEnd(name, args) {
    const response = await realFetch('/host/invoke', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ cmd: name, args }),
    });
    const answer = await response.json();
    if (answer.status === 'resolved') return answer.value;
    throw typeof answer.value === 'string' ? answer.value : JSON.stringify(answer.value);
  }

  // Platform operations the host answers itself.
  function operation(name, args) {
    if (name === 'event.listen') return nextListener++;
    if (name === 'event.unlisten' || name.startsWith('window.') || name.startsWith('event.emit')) return null;
    throw `operation not scripted by the test: ${name}`;
  }

  function settle(call, outcome) {
    if (outcome && 'reject' in outcome) call.reject(outcome.reject);
    else if (outcome && 'value' in outcome) call.resolve(outcome.value);
    else if (call.kind === 'command') backEnd(call.name, call.args).then(call.resolve, call.reject);
    else {
      try {
        call.resolve(operation(call.name, call.args));
      } catch (error) {
        call.reject(error);
      }
    }
  }

  function answer(kind, name, args) {
    args = args === undefined ? {} : args;
    log.push({ kind, name, args });
    unsettled += 1;
    return new Promise((resolve, reject) => {
      const done = (settle) => (value) => {
        unsettled -= 1;
        settle(value);
      };
      const call = { kind, name, args, resolve: done(resolve), reject: done(reject) };
      const rule = rules[name];
      if (rule && rule.hold) held.push(call);
      else settle(call, rule);
    });
  }

  const host = Object.freeze({
    invoke: (name, args) => answer('command', String(name), args),
    operation: (name, args) => answer('operation', String(name), args),
  });
  Object.defineProperty(window, '__vantaroHost', { value: host });

  const deliver = (event, payload) => window.dispatchEvent(new CustomEvent(event, { detail: payload }));
  window.addEventListener('load', () => {
    const stream = new EventSource('/host/events');
    stream.onmessage = (message) => {
      const line = JSON.parse(message.data);
      deliver(line.event, line.payload);
    };
  });

  Object.defineProperty(window, '__standIn', {
    value: Object.freeze({
      log,
      held: () => held.map((call) => call.name),
      // How many calls have not been answered yet.
      unsettled: () => unsettled,
      script(name, rule) {
        rules[name] = rule;
      },
      release(name, outcome) {
        delete rules[name];
        for (const call of held.filter((c) => c.name === name)) {
          held.splice(held.indexOf(call), 1);
          settle(call, outcome);
        }
      },
      emit: deliver,
    }),
  });
}

// Installs the stand-in for every document the page loads from now on.
// `rules`: command or operation name → {value}, {reject} or {hold: true}.
export async function installStandInHost(page, rules = {}) {
  await page.addInitScript(standIn, rules);
}

// The names of the calls the page made, in order.
export const callLog = (page) => page.evaluate(() => window.__standIn.log.map((call) => call.name));
export const release = (page, name, outcome) =>
  page.evaluate(([n, o]) => window.__standIn.release(n, o), [name, outcome]);
