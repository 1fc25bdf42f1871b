import { describe, expect, it } from 'vitest';
import { wordsIn } from '../shared/words.js';
import { editProblem, exportSeveralProblem, exportWords, importProblem, runProblem, someRefused } from './banners.js';
import { card, unreadable } from './fixtures.js';

const en = wordsIn('en');

describe('banner words', () => {
  it.each([
    ['nothingToSave', 'That guide could not be opened. Try again.', false, false],
    ['notSaved', 'That guide could not be opened. Try again.', false, false],
    ['somethingNew', 'That guide could not be opened. Try again.', false, false],
    ['Command open_guide not found', 'That guide could not be opened. Try again.', false, false],
    ['recordingOnHand', 'Save or discard the recording in Review first.', true, false],
    ['changesOnHand', 'Save or discard your changes in Review first.', true, true],
    ['noSuchGuide', 'That guide is no longer in the library.', false, false],
    ['libraryAway', 'That library is in a folder that is not connected.', false, false],
  ])('Edit refused %s', (code, text, review, held) => {
    expect(editProblem(en, code)).toEqual({ text, label: false, review, held });
  });

  it.each([
    [{ answer: 'started' }, null],
    [{ answer: 'accessibility' }, 'Allow Accessibility, then choose "Run" again.'],
    [{ answer: 'recording' }, 'Finish the recording to run this guide.'],
    [{ answer: 'running' }, 'A guide is already running.'],
    [{ answer: 'unsupported' }, 'Running a guide works on a Mac for now.'],
    [{ answer: 'gone' }, 'That guide could not be run. Try again.'],
    [{ refusal: 'notRunnable' }, 'This guide has no steps to run.'],
    [{ refusal: 'noSuchGuide' }, 'That guide is no longer in the library.'],
    [{ refusal: 'recordedElsewhere' }, 'This guide was recorded on another system, so it runs only there.'],
    [{ refusal: 'Command run_guide not found' }, 'That guide could not be run. Try again.'],
  ])('Run %j', (outcome, text) => {
    const problem = runProblem(en, outcome);
    expect(problem?.text ?? null).toBe(text);
    if (problem) expect(problem.label).toBe(true);
  });

  it.each([
    ['unreadable', 'That file could not be opened.'],
    ['newer', 'That file was created by a newer version. Update Travoline Orlumo to open it.'],
    ['notAGuideFile', 'That file is not a guide file, or it is damaged.'],
    ['noGuides', 'That file holds no guides with screenshots.'],
    ['notFiled', 'Some guides could not be imported. Try again.'],
    ['nothingWaiting', 'That file could not be imported. Try again.'],
    ['Command read_import not found', 'That file could not be imported. Try again.'],
  ])('an import refused %s', (code, text) => {
    expect(importProblem(en, code).text).toBe(text);
  });

  const sent = [card({ title: 'First' }), card({ title: 'Second' }), card({ title: 'Third' })];
  it.each([
    ['not redacted at position 1', { why: 'notRedacted', guide: 1 }, '"Second" has a screenshot that was not redacted, so nothing was exported.'],
    ['gone at position 0', { why: 'noSuchGuide', guide: 0 }, '"First" is no longer in the library, so nothing was exported.'],
    ['not redacted at position 9 of 3', { why: 'notRedacted', guide: 9 }, 'This guide has a screenshot that was not redacted, so it cannot be exported.'],
    ['a position that is no integer', { why: 'noSuchGuide', guide: 0.5 }, 'That guide is no longer in the library.'],
    ['a negative position', { why: 'noSuchGuide', guide: -1 }, 'That guide is no longer in the library.'],
    ['no guide named', { why: 'notRedacted', guide: null }, 'This guide has a screenshot that was not redacted, so it cannot be exported.'],
    ['not written', { why: 'notWritten', guide: null }, 'The file could not be saved there. Try another place.'],
    ['a code the page does not know', { why: 'strange', guide: 1 }, 'The file could not be made. Try again.'],
    ['the shell\u2019s own words', 'Command export_guides not found', 'The file could not be made. Try again.'],
  ])('several exported: %s', (_meaning, refusal, text) => {
    expect(exportSeveralProblem(en, refusal, sent).text).toBe(text);
  });

  it('words every export code', () => {
    expect(['noSuchGuide', 'notRedacted', 'notWritten', 'failed', 'unsupported'].map((c) => exportWords(en, c))).toEqual([
      'That guide is no longer in the library.',
      'This guide has a screenshot that was not redacted, so it cannot be exported.',
      'The file could not be saved there. Try another place.',
      'The file could not be made. Try again.',
      'Videos cannot be made on this Mac. Try an animated GIF instead.',
    ]);
  });

  it.each([
    ['en', [card({ title: 'Pay' })], 'orlumoLibrary.someNotDuplicated', '1 guide could not be duplicated: "Pay". Try again.'],
    ['en', [card({ title: 'A' }), unreadable(), card({ title: 'C' })], 'orlumoLibrary.someNotMoved', '3 guides could not be moved: "A", a guide that could not be read, and "C". Try again.'],
    ['de', [card({ title: 'A' }), card({ title: 'B' })], 'orlumoLibrary.someNotMoved', '2 Anleitungen konnten nicht verschoben werden: \u201eA\u201c und \u201eB\u201c. Versuche es noch einmal.'],
  ])('the refused guides of an operation: %s %#', (language, cards, key, text) => {
    expect(someRefused(wordsIn(language), key, cards).text).toBe(text);
  });
});
