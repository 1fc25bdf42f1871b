// The export tests' archives, written by the build's export-fixtures tool (guides filed by the
// store, archived as "export_source" answers), and where their outputs go.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

function buildDir() {
  const dist = process.env.ORLUMO_PAGES_DIST;
  if (!dist) throw new Error('ORLUMO_PAGES_DIST is not set: run the page tests with tools/page-tests <build-dir>');
  return dirname(dist);
}

const made = new Map();

// The bytes of `<name>.pqz` ("small", "bench-50", "redacted"). The tool (a program of the
// sanitizer build, seconds to start) makes each once, into the build folder's test-output, for
// every test file after and again only once it was built again.
export function fixtureBytes(name) {
  if (!made.has(name)) {
    const tool = join(buildDir(), 'export-fixtures');
    if (!existsSync(tool)) throw new Error(`the export-fixtures tool is missing at ${tool}: build the tests first (./dev test does)`);
    const kept = join(testOutput('export-fixtures'), `${name}.pqz`);
    if (!existsSync(kept) || statSync(kept).mtimeMs < statSync(tool).mtimeMs) {
      // Made beside where it is kept and moved there whole: test files in parallel read it.
      const folder = mkdtempSync(join(testOutput('export-fixtures'), 'making-'));
      try {
        execFileSync(tool, [folder, name], { stdio: ['ignore', 'ignore', 'inherit'] });
        renameSync(join(folder, `${name}.pqz`), kept);
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    }
    made.set(name, new Uint8Array(readFileSync(kept)));
  }
  return made.get(name);
}

// A test's output folder, as the desktop tests keep theirs: <build>/test-output/<test>/.
export function testOutput(test) {
  const dir = join(buildDir(), 'test-output', test.replace(/[^A-Za-z0-9._-]+/g, '_'));
  mkdirSync(dir, { recursive: true });
  return dir;
}

// Keeps bytes that came out of a page under the test's output folder; answers the path.
export function keep(test, name, bytes) {
  const path = join(testOutput(test), name);
  writeFileSync(path, bytes);
  return path;
}

// Runs an outside reader on a file: the program and its arguments, never a shell.
export function runReader(program, args, { encoding = 'utf8' } = {}) {
  return execFileSync(program, args, { encoding, maxBuffer: 64 * 1024 * 1024, stdio: ['ignore', 'pipe', 'pipe'] });
}
