// The permission state setup and Settings share, over the shell mock with fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { Channel, invoke, listen } from '@travoline/recorder-ui/shell';
import { OPENING_AT_MOST_MS, createPermissionState } from './permission-state.js';

let shell;
beforeEach(() => {
  vi.useFakeTimers();
  shell = installShellMock();
});
afterEach(() => vi.useRealTimers());

const flush = () => vi.advanceTimersByTimeAsync(0);
const make = () => createPermissionState({ invoke, listen, Channel });

describe('the permission state', () => {
  it('reads both answers into each grant’s status; a failed readiness counts as none', async () => {
    for (const [permissions, readiness, status, screen, accessibility] of [
      [{ screen_recording: true, accessibility: false }, { status: 'blocked' }, 'ready', 'granted', 'off'],
      [{ screen_recording: true, accessibility: true }, { status: 'needsRestart' }, 'ready', 'needsRestart', 'granted'],
      [{ screen_recording: true, accessibility: true }, { status: 'needsRegrant' }, 'ready', 'needsRegrant', 'granted'],
      [{ screen_recording: false, accessibility: true }, shell.refuse('failed'), 'ready', 'off', 'granted'],
      [shell.refuse('failed'), { status: 'ready' }, 'failed', 'off', 'off'],
    ]) {
      shell.handle('permission_state', () => permissions);
      shell.handle('capture_readiness', () => readiness);
      const p = make();
      await p.load();
      expect(p.state.status).toBe(status);
      expect([p.grantStatus('screenRecording'), p.grantStatus('accessibility')]).toEqual([screen, accessibility]);
    }
  });

  it('uses only the newest of two reads, and reads again when the card lands', async () => {
    let answers = [];
    shell.handle('permission_state', () => new Promise((resolve) => answers.push(resolve)));
    shell.handle('capture_readiness', () => ({ status: 'ready' }));
    const p = make();
    p.start();
    const second = p.load();
    answers[1]({ screen_recording: true, accessibility: true });
    await second;
    answers[0]({ screen_recording: false, accessibility: false });
    await flush();
    expect(p.grantStatus('accessibility')).toBe('granted');
    answers = [];
    shell.emit('pane://landed', null);
    expect(answers).toHaveLength(1);
    shell.emit('pane://stuck', { grant: 'accessibility', sign: 'refused' });
    expect(p.state.stuck).toEqual({ grant: 'accessibility', sign: 'refused' });
    p.stop();
  });

  it('shows a trip opening until it asks, ends, or 5 s have passed, and remembers unlisted', async () => {
    shell.handle('permission_state', () => ({ screen_recording: true, accessibility: false }));
    shell.handle('capture_readiness', () => ({ status: 'blocked' }));
    let channel = null;
    shell.handle('open_privacy_pane', ({ phases }) => {
      channel = phases.__channel__;
      return null;
    });
    const p = make();
    await p.load();
    p.openPane('accessibility');
    await flush();
    expect(p.state.trips.accessibility).toEqual({ opening: true, asking: false });
    p.openPane('accessibility');
    expect(shell.calls.filter((c) => c.name === 'open_privacy_pane')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(OPENING_AT_MOST_MS - 1);
    expect(p.state.trips.accessibility.opening).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.state.trips.accessibility.opening).toBe(false);
    shell.send(channel, 'asking');
    expect(p.state.trips.accessibility).toEqual({ opening: false, asking: true });
    const reads = shell.calls.filter((c) => c.name === 'permission_state').length;
    shell.send(channel, 'unlisted');
    await flush();
    expect(p.state.trips.accessibility).toBeUndefined();
    expect(p.state.unlisted).toEqual({ accessibility: true });
    expect(shell.calls.filter((c) => c.name === 'permission_state')).toHaveLength(reads + 1);
  });

  it('clears the stuck grant for a reset and words its refusal', async () => {
    shell.handle('permission_state', () => ({ screen_recording: true, accessibility: false }));
    shell.handle('capture_readiness', () => ({ status: 'blocked' }));
    for (const [refusal, word] of [
      ['recordingUnderWay', 'setup.stopRecordingFirst'],
      ['failed', 'setup.resetFailed'],
    ]) {
      shell.handle('reset_and_retry', () => shell.refuse(refusal));
      const p = make();
      p.start();
      shell.emit('pane://stuck', { grant: 'accessibility', sign: 'returned' });
      await p.resetAndRetry('accessibility');
      expect(p.state.stuck).toBeNull();
      expect(p.state.resetProblem).toBe(word);
      expect(p.state.trips.accessibility).toBeUndefined();
      p.stop();
    }
  });
});
