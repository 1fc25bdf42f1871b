// The pages' only road to the native shell. The transport is installed at
// globalThis.__TRAVOLINE_IPC__ by the desktop backend's init script, or by shell-mock.js in
// tests; the pages never reach the shell any other way, so they run unchanged on either.
//
// Transport contract:
//   invoke(name, body) -> Promise   body: a JSON object, or a Uint8Array sent as a raw body;
//                                   resolves with the JSON answer or an ArrayBuffer for a raw
//                                   answer; rejects with the refusal value (a camelCase code)
//                                   or the shell's rejection text.
//   listen(event, handler) -> Promise<unlisten>  handler({ event, payload })
//   channel(onmessage) -> id        native code sends messages to the id, in order.

import pageSchemes from '../../../contracts/page-schemes.json';

function transport() {
  const t = globalThis.__TRAVOLINE_IPC__;
  if (!t) throw new Error('the shell transport is not installed');
  return t;
}

// A callback argument: native code sends it values, which arrive in order.
export class Channel {
  #id;
  onmessage = () => {};

  constructor(onmessage) {
    if (onmessage) this.onmessage = onmessage;
    this.#id = transport().channel((message) => this.onmessage(message));
  }

  get id() {
    return this.#id;
  }

  // How a channel travels inside a command's arguments.
  toJSON() {
    return { __channel__: this.#id };
  }
}

function asBody(args) {
  if (args instanceof Uint8Array) return args;
  if (args instanceof ArrayBuffer) return new Uint8Array(args);
  // Channels become their wire form; everything else is plain JSON.
  return JSON.parse(JSON.stringify(args ?? {}));
}

export function invoke(name, args) {
  try {
    return Promise.resolve(transport().invoke(name, asBody(args)));
  } catch (error) {
    return Promise.reject(error);
  }
}

// Calls `handler(payload)` for every `event`; the answer's function stops it.
export function listen(event, handler) {
  let stopped = false;
  let stop = null;
  let listening;
  try {
    listening = Promise.resolve(
      transport().listen(event, (message) => {
        if (!stopped) handler(message.payload, message);
      }),
    );
  } catch (error) {
    // Without a shell a page still mounts: the listener never hears anything.
    listening = Promise.reject(error);
  }
  const ready = listening.then((unlisten) => {
    stop = unlisten;
    if (stopped) unlisten();
  });
  // Whoever waits on `ready` still hears the failure; nobody waiting is not an error.
  ready.catch(() => {});
  const unlisten = () => {
    stopped = true;
    if (stop) stop();
  };
  unlisten.ready = ready;
  return unlisten;
}

const SCHEMES = new Set(pageSchemes.resources.map((r) => r.scheme));

// The address of a resource served by one of the app's custom schemes.
export function schemeUrl(scheme, path) {
  if (!SCHEMES.has(scheme)) throw new Error(`unknown scheme ${scheme}`);
  const clean = String(path)
    .split('/')
    .map((part) => encodeURIComponent(part))
    .join('/');
  return `${scheme}://localhost/${clean.replace(/^\/+/, '')}`;
}
