// An in-memory shell transport for page tests (Vitest) and, as an init script, the browser.
//
//   const shell = installShellMock();
//   shell.handle('start_session', (args) => ({ ok: true }));
//   shell.emit('session://state', payload);
//   shell.send(channelId, message);

export class Refusal {
  constructor(value) {
    this.value = value;
  }
}

export function createShellMock() {
  const handlers = new Map();
  const listeners = new Map();
  const channels = new Map();
  const calls = [];
  let nextChannel = 1;

  const transport = {
    invoke(name, body) {
      calls.push({ name, body });
      const handler = handlers.get(name);
      if (!handler) return Promise.reject(`Command ${name} not found`);
      return new Promise((resolve, reject) => {
        try {
          const answer = handler(body);
          Promise.resolve(answer).then((value) => {
            if (value instanceof Refusal) reject(value.value);
            else if (value instanceof Uint8Array) resolve(value.slice().buffer);
            else resolve(value === undefined ? null : value);
          }, reject);
        } catch (error) {
          reject(error instanceof Refusal ? error.value : String(error?.message ?? error));
        }
      });
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = { handler };
      listeners.get(event).add(entry);
      return Promise.resolve(() => listeners.get(event)?.delete(entry));
    },
    channel(onmessage) {
      const id = nextChannel++;
      channels.set(id, onmessage);
      return id;
    },
  };

  return {
    transport,
    calls,
    handle(name, fn) {
      handlers.set(name, fn);
      return this;
    },
    refuse(value) {
      return new Refusal(value);
    },
    emit(event, payload) {
      for (const { handler } of [...(listeners.get(event) ?? [])]) handler({ event, payload });
    },
    send(id, message) {
      const onmessage = channels.get(id);
      if (!onmessage) throw new Error(`no channel ${id}`);
      onmessage(message);
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
  };
}

export function installShellMock(target = globalThis) {
  const mock = createShellMock();
  target.__TRAVOLINE_IPC__ = mock.transport;
  return mock;
}
