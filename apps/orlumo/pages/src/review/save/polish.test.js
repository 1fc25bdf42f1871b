import { describe, expect, it } from 'vitest';
import { createShellMock } from '@travoline/recorder-ui/shell-mock';
import { createStore, initialState } from '../store.js';
import { editChannel } from '../edits.js';
import { pictureJobs } from '../picture/jobs.js';
import { step, settle } from '../fixtures.js';
import { polisher, shownSuggestions } from './polish.js';

// A core holding three steps that answers renames and descriptions; "polish_draft" answers
// each call with the next promise's value.
function setUp({ steps = [step(0), step(1, { description: 'Opens it.' }), step(2)] } = {}) {
  const shell = createShellMock();
  const store = createStore({ ...initialState(), phase: 'stopped', steps });
  let list = steps;
  const polishes = [];
  shell.handle('polish_draft', () => new Promise((resolve, reject) => polishes.push({ resolve, reject })));
  shell.handle('rename_step', ({ index, name }) => (list = list.map((s, i) => (i === index ? { ...s, nameOverride: name } : s))));
  shell.handle('describe_step', ({ index, text }) => (list = list.map((s, i) => (i === index ? { ...s, descriptionOverride: text } : s))));
  shell.handle('open_settings', () => null);
  const api = { invoke: (n, a) => shell.transport.invoke(n, a ?? {}) };
  let channel = null;
  const jobs = pictureJobs(store, api, { editRunning: () => channel?.running() ?? false });
  channel = editChannel(store, api, { jobs });
  const polish = polisher(store, api, { jobs, channel: () => channel });
  const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);
  return { shell, store, polish, polishes, sent };
}

const suggestion = (seq, title, description = '') => ({ seq, title, description });

describe('the polish', () => {
  it('shows only the answer of the latest of two polishes', async () => {
    const { store, polish, polishes } = setUp();
    polish.start();
    await settle();
    polish.cancel();
    polish.start();
    await settle();
    polishes[1].resolve([suggestion(1, 'Second')]);
    await settle();
    polishes[0].resolve([suggestion(0, 'First')]);
    await settle();
    expect(store.get().polish).toEqual({ running: false, suggestions: [suggestion(1, 'Second')], reviewing: true });
  });

  it('does nothing while a polish runs', async () => {
    const { polish, sent } = setUp();
    polish.start();
    polish.start();
    await settle();
    expect(sent('polish_draft')).toHaveLength(1);
  });

  it('drops the suggestion of a step renamed while the polish ran', async () => {
    const { store, polish, polishes } = setUp();
    polish.start();
    await settle();
    polish.touched([1]);
    polishes[0].resolve([suggestion(0, 'Open the app'), suggestion(1, 'Choose File')]);
    await settle();
    expect(store.get().polish.suggestions.map((s) => s.seq)).toEqual([0]);
  });

  it('says when the polish found nothing to change', async () => {
    const { store, polish, polishes } = setUp();
    polish.start();
    await settle();
    polishes[0].resolve([]);
    await settle();
    expect(store.get().polishFoundNothing).toBe(true);
    expect(store.get().polish.reviewing).toBe(false);
  });

  it('accepts a suggestion whose title is the shown name with only "describe_step"', async () => {
    const { store, polish, polishes, sent } = setUp();
    polish.start();
    await settle();
    polishes[0].resolve([suggestion(1, 'Click Button 1', 'Opens the order.')]);
    await settle();
    await polish.acceptAll();
    expect(sent('rename_step')).toEqual([]);
    expect(sent('describe_step')).toEqual([{ index: 1, text: 'Opens the order.' }]);
    expect(store.get().steps[1].descriptionOverride).toBe('Opens the order.');
    expect(store.get().polish.suggestions).toEqual([]);
  });

  it('sends nothing for a suggestion equal to the step, an absent description counting as empty', async () => {
    const { store, polish, polishes, sent } = setUp();
    polish.start();
    await settle();
    polishes[0].resolve([suggestion(0, 'Click Button 0', '')]);
    await settle();
    await polish.accept([0]);
    expect([...sent('rename_step'), ...sent('describe_step')]).toEqual([]);
    expect(store.get().polish.suggestions).toEqual([]);
  });

  it('keeps the list of the last command that went through when one is refused midway', async () => {
    const { shell, store, polish, polishes } = setUp();
    polish.start();
    await settle();
    polishes[0].resolve([suggestion(0, 'Open it'), suggestion(2, 'Close it')]);
    await settle();
    shell.handle('rename_step', ({ index, name }) => {
      if (index === 2) return shell.refuse('noSuchStep');
      return [step(0, { nameOverride: name }), step(1, { description: 'Opens it.' }), step(2)];
    });
    expect(await polish.acceptAll()).toBe(false);
    expect(store.get().steps.map((s) => s.nameOverride)).toEqual(['Open it', null, null]);
    expect(store.get().problem).toEqual({ key: 'review.refused.noSuchStep' });
    expect(store.get().polish.suggestions.map((s) => s.seq)).toEqual([2]);
  });

  const refusals = [
    { code: 'notSetUp', words: 'review.polishNotSetUp', settings: true },
    { code: 'keyMissing', words: 'orlumoSettings.keyMissing', settings: true },
    { code: 'rateLimited', words: 'orlumoSettings.rateLimited', settings: false },
    { code: 'contextLengthExceeded', words: 'orlumoSettings.contextLengthExceeded', settings: false },
    { code: 'nothingToPolish', words: 'orlumoSettings.nothingToPolish', settings: false },
    { code: 'Command polish_draft not found', words: 'orlumoSettings.aiFailed', settings: false },
  ];
  it.each(refusals)('words the refusal $code', async ({ code, words, settings }) => {
    const { store, polish, polishes, sent } = setUp();
    polish.start();
    await settle();
    polishes[0].reject(code);
    await settle();
    expect(store.get().problem).toEqual({ key: words });
    expect(store.get().polish).toEqual({ running: false, suggestions: [], reviewing: false });
    expect(sent('open_settings')).toEqual(settings ? [{ section: 'ai' }] : []);
  });

  it('shows suggestions only for steps still in the list, in list order', () => {
    const steps = [step(4), step(2), step(7)];
    const polish = { suggestions: [suggestion(7, 'C'), suggestion(9, 'gone'), suggestion(4, 'A')] };
    expect(shownSuggestions(polish, steps).map((x) => [x.index, x.suggestion.title])).toEqual([
      [0, 'A'],
      [2, 'C'],
    ]);
  });
});
