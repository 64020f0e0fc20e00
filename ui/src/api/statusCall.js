// A settings call as the settings handlers report it: the back end's
// message becomes the status whatever `ok` is, and a rejected call shows the
// call site's lead and the rejection's text. Resolves with the answer (null
// when the call was rejected) and the text the status shows.
import { failureText, messageOf } from './commands.js';

export async function callWithStatus(store, call, lead) {
  let result;
  let text;
  try {
    result = await call();
    text = messageOf(result);
  } catch (error) {
    result = null;
    text = failureText(lead, error);
  }
  store.set({ statusText: text });
  return { result, text };
}
