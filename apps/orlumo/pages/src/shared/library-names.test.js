import { describe, expect, it } from 'vitest';
import { wordsIn } from './words.js';
import { libraryName } from './library-names.js';
import { reachOf } from './reach.jsx';
import { isPrimary, systemName } from './keys.js';

const en = wordsIn('en');

describe('library names', () => {
  it.each([
    ['the own library, whatever its view says', { library: 'local', name: 'ignored' }, 'On this Mac'],
    ['a folder by its name', { library: 'folder', name: 'Team share' }, 'Team share'],
    ['a folder without one', { library: 'folder', name: null }, 'Folder or shared drive'],
    ['a folder with an empty one', { library: 'folder', name: '' }, 'Folder or shared drive'],
    ['the server by its name', { library: 'server', name: 'Office' }, 'Office'],
    ['the server without one', { library: 'server', name: null }, 'Travoline Library'],
    ['a library given by its string', 'server', 'Travoline Library'],
  ])('%s', (_meaning, view, want) => {
    expect(libraryName(en, view)).toBe(want);
  });
});

describe('the server reach line', () => {
  it.each([
    ['unknown', 'orlumoServer.connecting', 'waiting', 'Connecting\u2026'],
    ['inStep', 'orlumoServer.online', 'good', 'Online'],
    ['unreachable', 'orlumoServer.cantConnect', 'warning', 'Can\u2019t connect'],
    ['unpaired', 'orlumoServer.disconnectedFrom', 'warning', 'Disconnected from this Mac'],
    ['notTheServer', 'orlumoServer.somethingElse', 'warning', 'Can\u2019t confirm the server'],
    ['somethingNew', 'orlumoServer.connecting', 'waiting', 'Connecting\u2026'],
  ])('%s', (reach, word, dot, english) => {
    expect(reachOf(reach)).toEqual({ word, dot });
    expect(en.t(word)).toBe(english);
  });
});

describe('the primary modifier', () => {
  it.each([
    ['macos', { metaKey: true }, true],
    ['macos', { ctrlKey: true }, false],
    ['linux', { ctrlKey: true }, true],
    ['linux', { metaKey: true }, false],
    ['windows', { ctrlKey: true }, true],
  ])('on %s with %j', (system, event, want) => {
    expect(isPrimary(event, system)).toBe(want);
  });

  it.each([
    [{ platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)' }, 'macos'],
    [{ platform: 'Win32', userAgent: 'Mozilla/5.0 (Windows NT 10.0)' }, 'windows'],
    [{ platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' }, 'linux'],
  ])('names the system of %j', (nav, want) => {
    expect(systemName(nav)).toBe(want);
  });
});
