// The pages' transport on the desktop shell, the first script of every page. The native side
// calls it with its settings as JSON: { origin: "<scheme>://localhost", invoke: "/<path>/" }.
// Calls go out as POSTs to the page scheme; events and channel messages come in as JSON text
// through __receive, so no payload is ever part of a script's code.
(function (config) {
  'use strict';
  if (globalThis.__TRAVOLINE_IPC__) return;

  const listeners = new Map();
  const channels = new Map();
  let nextListener = 1;
  let nextChannel = 1;

  function invoke(name, body) {
    const raw = body instanceof Uint8Array || body instanceof ArrayBuffer;
    return globalThis
      .fetch(config.origin + config.invoke + encodeURIComponent(name), {
        method: 'POST',
        headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
        body: raw ? body : JSON.stringify(body ?? {}),
      })
      .then(async (response) => {
        const type = response.headers.get('Content-Type') || '';
        if (response.status === 200 && type.startsWith('application/octet-stream')) {
          return response.arrayBuffer();
        }
        const text = await response.text();
        const value = text === '' ? null : JSON.parse(text);
        if (response.status === 200) return value;
        throw value;
      });
  }

  function listen(event, handler) {
    const id = nextListener++;
    listeners.set(id, { event, handler });
    return Promise.resolve(() => {
      listeners.delete(id);
    });
  }

  function channel(onmessage) {
    const id = nextChannel++;
    channels.set(id, onmessage);
    return id;
  }

  function receive(text) {
    const message = JSON.parse(text);
    if (Object.prototype.hasOwnProperty.call(message, 'channel')) {
      const onmessage = channels.get(message.channel);
      if (onmessage) onmessage(message.message);
      return;
    }
    for (const listener of [...listeners.values()]) {
      if (listener.event === message.event) {
        listener.handler({ event: message.event, payload: message.payload });
      }
    }
  }

  // The web process of this engine aborts when an encoder is the page's first media user; a
  // media query first sets the media system up.
  const NativeEncoder = globalThis.VideoEncoder;
  if (typeof NativeEncoder === 'function') {
    let warm = false;
    const warmUp = () => {
      if (warm) return;
      warm = true;
      try {
        globalThis.document.createElement('video').canPlayType('video/webm');
      } catch {
        // no document yet: the encoder starts cold
      }
    };
    class VideoEncoder extends NativeEncoder {
      constructor(init) {
        warmUp();
        super(init);
      }

      static isConfigSupported(settings) {
        warmUp();
        return NativeEncoder.isConfigSupported(settings);
      }
    }
    Object.defineProperty(globalThis, 'VideoEncoder', {
      value: VideoEncoder,
      writable: true,
      configurable: true,
    });
  }

  Object.defineProperty(globalThis, '__TRAVOLINE_IPC__', {
    value: Object.freeze({ invoke, listen, channel, __receive: receive }),
    writable: false,
    configurable: false,
  });
})
