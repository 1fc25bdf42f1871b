import { beforeEach, describe, expect, it } from 'vitest';
import { Channel, invoke, listen, schemeUrl } from './shell.js';
import { installShellMock } from './shell-mock.js';

let shell;
beforeEach(() => {
  shell = installShellMock();
});

describe('invoke', () => {
  it('resolves with the JSON answer and sends the arguments', async () => {
    shell.handle('guide_title', (args) => ({ title: `guide ${args.id}` }));
    await expect(invoke('guide_title', { id: 7 })).resolves.toEqual({ title: 'guide 7' });
    expect(shell.calls).toEqual([{ name: 'guide_title', body: { id: 7 } }]);
  });

  it('rejects with a refusal value', async () => {
    shell.handle('save_to_library', () => shell.refuse('notWritten'));
    await expect(invoke('save_to_library', {})).rejects.toBe('notWritten');
  });

  it('rejects with the rejection text of an unknown command', async () => {
    await expect(invoke('nothing_here')).rejects.toBe('Command nothing_here not found');
  });

  it('carries raw bytes both ways', async () => {
    shell.handle('echo_bytes', (body) => {
      expect(body).toBeInstanceOf(Uint8Array);
      return body.map((b) => b + 1);
    });
    const answer = await invoke('echo_bytes', new Uint8Array([1, 2, 255]));
    expect(answer).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(answer)]).toEqual([2, 3, 0]);
  });
});

describe('listen', () => {
  it('delivers payloads until unlisten', async () => {
    const seen = [];
    const unlisten = listen('session://state', (payload) => seen.push(payload));
    await unlisten.ready;
    shell.emit('session://state', { phase: 'idle' });
    unlisten();
    shell.emit('session://state', { phase: 'recording' });
    expect(seen).toEqual([{ phase: 'idle' }]);
    expect(shell.listenerCount('session://state')).toBe(0);
  });
});

describe('Channel', () => {
  it('travels as its id and receives messages in order', async () => {
    const got = [];
    const channel = new Channel((m) => got.push(m));
    shell.handle('watch', (args) => {
      shell.send(args.onEvent.__channel__, 1);
      shell.send(args.onEvent.__channel__, 2);
      return null;
    });
    await invoke('watch', { onEvent: channel });
    expect(got).toEqual([1, 2]);
  });
});

describe('schemeUrl', () => {
  it('builds addresses of the app schemes only', () => {
    expect(schemeUrl('qxframe', 'abc/step-000001.webp')).toBe('qxframe://localhost/abc/step-000001.webp');
    expect(schemeUrl('qxthumb', 'a b')).toBe('qxthumb://localhost/a%20b');
    for (const scheme of ['qxrun', 'qxlib']) expect(schemeUrl(scheme, 'x')).toBe(`${scheme}://localhost/x`);
    expect(() => schemeUrl('https', 'x')).toThrow();
    // The pages' own scheme serves no pictures.
    expect(() => schemeUrl('orlumo', 'index.html')).toThrow();
  });
});
