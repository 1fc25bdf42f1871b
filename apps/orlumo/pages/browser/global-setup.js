// Before the browser tests: the fixture page and the shell mock's init script, built once for
// every test file of the run (harness.js's shellFixture hands them out) and removed after them,
// and the shell's init scripts in each language, asked of the build's tool once.
import { rmSync } from 'node:fs';
import { LANGUAGES } from '@travoline/recorder-ui/words';
import { buildFixture } from './fixture/build.js';
import { initScriptsOf } from './harness.js';

export default async function setup(project) {
  project.provide('initScripts', Object.fromEntries(LANGUAGES.map((language) => [language, initScriptsOf(language)])));
  const { folder, root, page, mockScript } = await buildFixture();
  project.provide('shellFixture', { root, page, mockScript });
  return () => rmSync(folder, { recursive: true, force: true });
}
