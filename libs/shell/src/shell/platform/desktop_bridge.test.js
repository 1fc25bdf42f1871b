import { describe, expect, it } from 'vitest';
import SOURCE from './desktop_bridge.js?raw';
const CONFIG = { origin: 'orlumo://localhost', invoke: '/__travoline_ipc__/' };

// The bridge run against its own global, as in a fresh page, with `fetch` answering `answer`.
function bridge(answer = { status: 200, type: 'application/json', body: 'null' }) {
  const sent = [];
  const scope = {
    fetch(url, init) {
      sent.push({ url, init });
      const body = answer.body;
      return Promise.resolve({
        status: answer.status,
        headers: { get: (name) => (name.toLowerCase() === 'content-type' ? answer.type : null) },
        text: () => Promise.resolve(typeof body === 'string' ? body : new TextDecoder().decode(body)),
        arrayBuffer: () => Promise.resolve(new Uint8Array(body).buffer),
      });
    },
  };
  new Function('globalThis', `return (\n${SOURCE}\n)`)(scope)(CONFIG);
  return { ipc: scope.__TRAVOLINE_IPC__, sent, scope };
}

const text = (value) => JSON.stringify(value);

describe('the desktop bridge', () => {
  const calls = [
    {
      meaning: 'a JSON body and a JSON answer',
      body: { id: 7, title: 'a\u2028</script>b' },
      answer: { status: 200, type: 'application/json', body: text({ ok: 'a\u2028</script>b' }) },
      sentType: 'application/json',
      sentBody: text({ id: 7, title: 'a\u2028</script>b' }),
      resolves: { ok: 'a\u2028</script>b' },
    },
    {
      meaning: 'a Uint8Array goes raw; a raw answer is an ArrayBuffer',
      body: new Uint8Array([0, 1, 255]),
      answer: { status: 200, type: 'application/octet-stream', body: [9, 8] },
      sentType: 'application/octet-stream',
      sentBody: new Uint8Array([0, 1, 255]),
      resolvesBytes: [9, 8],
    },
    {
      meaning: 'an ArrayBuffer goes raw too',
      body: new Uint8Array([4, 5]).buffer,
      answer: { status: 200, type: 'application/json', body: 'null' },
      sentType: 'application/octet-stream',
      sentBody: new Uint8Array([4, 5]).buffer,
      resolves: null,
    },
    {
      meaning: 'no arguments are an empty object',
      body: undefined,
      answer: { status: 200, type: 'application/json', body: '3' },
      sentType: 'application/json',
      sentBody: '{}',
      resolves: 3,
    },
    {
      meaning: "the shell's rejection text",
      body: {},
      answer: { status: 400, type: 'application/json', body: text('Command fit_home not allowed by ACL') },
      sentType: 'application/json',
      sentBody: '{}',
      rejects: 'Command fit_home not allowed by ACL',
    },
    {
      meaning: "a body's refusal value",
      body: {},
      answer: { status: 400, type: 'application/json', body: text('notWritten') },
      sentType: 'application/json',
      sentBody: '{}',
      rejects: 'notWritten',
    },
  ];

  it.each(calls)('invoke: $meaning', async (c) => {
    const { ipc, sent } = bridge(c.answer);
    const answered = ipc.invoke('cmd::with space', c.body);
    if (c.rejects !== undefined) {
      await expect(answered).rejects.toEqual(c.rejects);
    } else if (c.resolvesBytes) {
      const bytes = await answered;
      expect(bytes).toBeInstanceOf(ArrayBuffer);
      expect([...new Uint8Array(bytes)]).toEqual(c.resolvesBytes);
    } else {
      await expect(answered).resolves.toEqual(c.resolves);
    }
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe('orlumo://localhost/__travoline_ipc__/cmd%3A%3Awith%20space');
    expect(sent[0].init.method).toBe('POST');
    expect(sent[0].init.headers['Content-Type']).toBe(c.sentType);
    expect(sent[0].init.body).toEqual(c.sentBody);
  });

  it('delivers events to their listeners until unlisten, payloads intact', async () => {
    const { ipc } = bridge();
    const seen = [];
    const stop = await ipc.listen('session://state', (m) => seen.push(['a', m]));
    await ipc.listen('other', (m) => seen.push(['b', m]));
    const payload = { text: 'x\u2028y</script><b>', n: 1 };
    ipc.__receive(text({ event: 'session://state', payload }));
    stop();
    ipc.__receive(text({ event: 'session://state', payload: 2 }));
    ipc.__receive(text({ event: 'other', payload: null }));
    expect(seen).toEqual([
      ['a', { event: 'session://state', payload }],
      ['b', { event: 'other', payload: null }],
    ]);
  });

  it('keeps each channel in its own order', () => {
    const { ipc } = bridge();
    const got = [];
    const one = ipc.channel((m) => got.push(`one ${m}`));
    const two = ipc.channel((m) => got.push(`two ${m}`));
    expect(one).not.toBe(two);
    for (const [id, m] of [[one, 1], [two, 1], [one, 2], [one, 3], [two, 2], [99, 0]]) {
      ipc.__receive(text({ channel: id, message: m }));
    }
    expect(got).toEqual(['one 1', 'two 1', 'one 2', 'one 3', 'two 2']);
  });

  it('is installed once and cannot be replaced by the page', () => {
    const { ipc, scope } = bridge();
    new Function('globalThis', `return (\n${SOURCE}\n)`)(scope)(CONFIG);
    expect(scope.__TRAVOLINE_IPC__).toBe(ipc);
    expect(() => {
      'use strict';
      scope.__TRAVOLINE_IPC__ = {};
    }).toThrow();
    expect(Object.isFrozen(ipc)).toBe(true);
  });

  it('warms the media system up before the first encoder use', async () => {
    const order = [];
    class Encoder {
      constructor() {
        order.push('encoder');
      }

      static isConfigSupported() {
        order.push('supported?');
        return Promise.resolve({ supported: true });
      }
    }
    const scope = {
      VideoEncoder: Encoder,
      document: { createElement: () => ({ canPlayType: () => order.push('canPlayType') && '' }) },
    };
    new Function('globalThis', `return (\n${SOURCE}\n)`)(scope)(CONFIG);
    await expect(scope.VideoEncoder.isConfigSupported({ codec: 'avc1.42001f' })).resolves.toEqual({
      supported: true,
    });
    expect(new scope.VideoEncoder({})).toBeInstanceOf(Encoder);
    expect(order).toEqual(['canPlayType', 'supported?', 'encoder']);
  });
});
