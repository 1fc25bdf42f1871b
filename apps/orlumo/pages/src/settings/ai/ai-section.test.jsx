import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render as preactRender } from 'preact';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { invoke } from '@travoline/recorder-ui/shell';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../../shared/words.js';
import { AiPage } from './AiPage.jsx';
import { AiRow } from './AiRow.jsx';
import { EMPTY_VIEW, FRESH_MS, createAiSection } from './state.js';

const words = wordsIn('en');
const view = (provider, model = '', baseUrl = null, keyHint = null) => ({ provider, model, baseUrl, keyHint });
const MODELS = [
  { id: 'gpt-4o', name: 'GPT-4o' },
  { id: 'gpt-4o-mini', name: 'GPT-4o mini' },
];
const LLAMA = [{ id: 'llama3.1:8b', name: 'llama3.1:8b' }];
const DEFAULTS = { openAi: 'gpt-4o-mini', custom: '', local: 'llama3.1:8b', anthropic: 'claude-haiku-5-5' };

// Answers every microtask and zero-delay timer under way.
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

let shell;
let native;

// A native side in memory: the stored view, the models ai_models answers (or a refusal), and
// the rules of set_ai the page relies on.
function script({ stored = EMPTY_VIEW, models = MODELS, refuse = {} } = {}) {
  native = { stored: { ...stored }, models };
  const answer = (name, fn) =>
    shell.handle(name, (args) => (name in refuse ? shell.refuse(refuse[name]) : fn(args ?? {})));
  answer('ai_settings', () => native.stored);
  answer('turn_off_ai', () => (native.stored = { ...native.stored, provider: null, baseUrl: null, keyHint: null }));
  answer('set_ai', ({ provider, model, baseUrl }) => {
    const address =
      provider === 'local' || provider === 'custom'
        ? (baseUrl?.trim() || (provider === 'local' ? 'http://localhost:11434/v1' : null))
        : null;
    const hint = provider === native.stored.provider ? native.stored.keyHint : null;
    return (native.stored = view(provider, model.trim() || DEFAULTS[provider], address, hint));
  });
  answer('set_ai_key', ({ key }) => (native.stored = { ...native.stored, keyHint: key ? key.slice(-4) : null }));
  answer('ai_models', () => (Array.isArray(native.models) ? native.models : shell.refuse(native.models)));
}

const calls = (name) => shell.calls.filter((c) => c.name === name);

// Shown containers, taken down through the pages' own Preact (the test library's cleanup
// reaches another copy of it, so effects would outlive the test).
const shown = [];
function show(ui) {
  const result = render(<WordsContext.Provider value={words}>{ui}</WordsContext.Provider>);
  shown.push(result.container);
  return result;
}
const takeDown = (container) => act(() => preactRender(null, container));

beforeEach(() => {
  shell = installShellMock();
});
afterEach(() => {
  for (const container of shown.splice(0)) takeDown(container);
  cleanup();
  vi.useRealTimers();
});

describe('the AI page on load', () => {
  const cases = [
    {
      meaning: 'a fresh install',
      stored: EMPTY_VIEW,
      card: ['AI is off', 'Choose a provider to use Polish with AI.', 'Not set up'],
      fields: ['Provider'],
      models: 0,
    },
    {
      meaning: 'OpenAI without a key',
      stored: view('openAi', 'gpt-4o-mini'),
      card: ['OpenAI', 'Add an API key to connect.', 'Not connected'],
      fields: ['Provider', 'API key'],
      key: ['Not added', 'Configure'],
      models: 0,
    },
    {
      meaning: 'an OpenAI-compatible service without an address',
      stored: view('custom', '', null, 'abcd'),
      card: ['OpenAI-compatible service', 'Add the address to connect.', 'Not connected'],
      fields: ['Provider', 'Address', 'API key'],
      address: ['', 'https://openrouter.ai/api/v1'],
      models: 0,
    },
    {
      meaning: 'self hosted with no server there',
      stored: view('local', 'llama3.1:8b', 'http://localhost:11434/v1'),
      answers: 'network',
      card: ['Self hosted', 'No model answered at this address.', 'Check again', 'Not connected'],
      fields: ['Provider', 'Address', 'API key'],
      address: ['http://localhost:11434/v1', 'http://localhost:11434/v1'],
      key: ['Not added', 'Configure'],
      models: 1,
    },
    {
      meaning: 'self hosted answering nothing at a model',
      stored: view('local', 'llama3.1:8b', 'http://localhost:11434/v1'),
      answers: 'notFound',
      card: ['Self hosted', 'No model answered at this address.', 'Check again', 'Not connected'],
      models: 1,
    },
    {
      meaning: 'a hosted provider that refuses the key',
      stored: view('anthropic', 'claude-haiku-5-5', null, 'wxyz'),
      answers: 'invalidKey',
      card: ['Anthropic', 'The provider didn’t accept this key.', 'Check again', 'Not connected'],
      key: ['••••••••••••wxyz', 'Change', 'Delete'],
      models: 1,
    },
    {
      meaning: 'a hosted provider unreached is not the local words',
      stored: view('anthropic', 'claude-haiku-5-5', null, 'wxyz'),
      answers: 'network',
      card: ['Anthropic', 'The provider can’t be reached. Check your connection.', 'Check again', 'Not connected'],
      models: 1,
    },
    {
      meaning: 'a refusal that is not one of the kinds',
      stored: view('openAi', 'gpt-4o', null, 'wxyz'),
      answers: 'Command ai_models not found',
      card: ['OpenAI', 'Something went wrong. Try again.', 'Check again', 'Not connected'],
      models: 1,
    },
    {
      meaning: 'connected with the saved model listed',
      stored: view('openAi', 'gpt-4o', null, 'wxyz'),
      answers: MODELS,
      card: ['OpenAI', 'gpt-4o', 'Connected'],
      fields: ['Provider', 'API key', 'Model'],
      models: 1,
      setAi: 0,
    },
    {
      meaning: 'connected without the saved model: the first listed replaces it',
      stored: view('openAi', 'gpt-3', null, 'wxyz'),
      answers: MODELS,
      card: ['OpenAI', 'gpt-4o', 'Connected'],
      models: 1,
      setAi: 1,
    },
    {
      meaning: 'connected to a provider with no models',
      stored: view('custom', 'my-model', 'https://llm.example.com/v1', 'wxyz'),
      answers: [],
      card: ['OpenAI-compatible service', 'my-model', 'Connected'],
      fields: ['Provider', 'Address', 'API key', 'Model'],
      warning: 'The provider returned no models. Enter a model name.',
      models: 1,
      setAi: 0,
    },
  ];

  for (const c of cases) {
    it(c.meaning, async () => {
      script({ stored: c.stored, models: c.answers ?? MODELS });
      const page = show(<AiPage section={createAiSection({ invoke })} />);
      await settle();
      const card = page.container.querySelector('.ai-card');
      const texts = [...card.querySelectorAll('h2, p, button, .ai-status')].map((e) => e.textContent);
      expect(texts).toEqual(c.card);
      if (c.fields) {
        const labels = [...page.container.querySelectorAll('.ai-field > label, .ai-field > .ai-label')];
        expect(labels.map((e) => e.textContent)).toEqual(c.fields);
      }
      if (c.key) {
        const field = page.container.querySelector('.ai-key-hint').parentElement;
        expect([field.querySelector('.ai-key-hint'), ...field.querySelectorAll('button')].map((e) => e.textContent)).toEqual(c.key);
      }
      if (c.address) {
        const input = page.container.querySelector('#ai-address');
        expect([input.value, input.placeholder]).toEqual(c.address);
      }
      if (c.warning) expect(page.container.querySelector('.ai-warning').textContent).toBe(c.warning);
      expect(calls('ai_models')).toHaveLength(c.models);
      if (c.setAi !== undefined) expect(calls('set_ai')).toHaveLength(c.setAi);
    });
  }

  it('shows the empty view when the settings cannot be read', async () => {
    shell.handle('ai_settings', () => shell.refuse('failed'));
    const page = show(<AiPage section={createAiSection({ invoke })} />);
    await settle();
    expect(page.getByText('AI is off')).toBeTruthy();
    expect(page.getByText('Not set up')).toBeTruthy();
  });
});

describe('the summary row', () => {
  it('waits for the first state, then shows the provider, the model and the status', async () => {
    script({ stored: view('openAi', 'gpt-4o', null, 'wxyz') });
    let release;
    shell.handle('ai_models', () => new Promise((resolve) => (release = resolve)));
    const row = show(<AiRow section={createAiSection({ invoke })} />);
    expect(row.getByRole('button').disabled).toBe(true);
    expect(row.getByRole('button').textContent).toBe('AI');
    await settle();
    expect(row.getByRole('button').disabled).toBe(false);
    expect(row.getByRole('button').textContent).toBe('OOpenAIChecking…');
    release(MODELS);
    await settle();
    expect(row.getByRole('button').textContent).toBe('OOpenAIgpt-4oConnected');
  });

  it('reads "AI" and "Not set up" on a fresh install and opens the page', async () => {
    script();
    const opened = vi.fn();
    const row = show(<AiRow section={createAiSection({ invoke })} onOpen={opened} />);
    await settle();
    expect(row.getByRole('button').textContent).toBe('AINot set up');
    fireEvent.click(row.getByRole('button'));
    expect(opened).toHaveBeenCalledOnce();
  });

  it('checks again on focus only when the last check is older than a minute or the settings changed', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    script({ stored: view('openAi', 'gpt-4o', null, 'wxyz') });
    show(<AiRow section={createAiSection({ invoke })} />);
    await settle();
    expect(calls('ai_models')).toHaveLength(1);

    vi.advanceTimersByTime(FRESH_MS - 1);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(calls('ai_settings')).toHaveLength(2);
    expect(calls('ai_models')).toHaveLength(1);

    vi.advanceTimersByTime(1);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(calls('ai_models')).toHaveLength(2);

    native.stored = { ...native.stored, keyHint: 'new1' };
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(calls('ai_models')).toHaveLength(3);
  });

  it('stops listening to focus once it is gone', async () => {
    script({ stored: view('openAi', 'gpt-4o', null, 'wxyz') });
    const row = show(<AiRow section={createAiSection({ invoke })} />);
    await settle();
    takeDown(row.container);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(calls('ai_settings')).toHaveLength(1);
  });
});

describe('the shared state', () => {
  it('applies only the latest check', async () => {
    script({ stored: view('openAi', 'gpt-4o', null, 'wxyz') });
    const pending = [];
    shell.handle('ai_models', () => new Promise((resolve) => pending.push(resolve)));
    const section = createAiSection({ invoke });
    const seen = [];
    section.subscribe((s) => seen.push(s));
    await settle();
    section.check(view('openAi', 'gpt-4o-mini', null, 'wxyz'));
    await settle();
    expect(pending).toHaveLength(2);
    pending[1](MODELS);
    await settle();
    pending[0]([{ id: 'stale', name: 'Stale' }]);
    await settle();
    expect(section.state.connection).toEqual({ kind: 'connected', models: MODELS });
    expect(section.state.view.model).toBe('gpt-4o-mini');
  });

  it('drops what an earlier showing asked for', async () => {
    script({ stored: view('openAi', 'gpt-4o', null, 'wxyz') });
    const pending = [];
    shell.handle('ai_models', () => new Promise((resolve) => pending.push(resolve)));
    const section = createAiSection({ invoke });
    const leave = section.subscribe(() => {});
    await settle();
    leave();
    native.stored = view('groq', 'openai/gpt-oss-120b', null, 'abcd');
    section.subscribe(() => {});
    await settle();
    pending[0]([{ id: 'old', name: 'Old' }]);
    await settle();
    expect(section.state.view.provider).toBe('groq');
    expect(section.state.connection.kind).toBe('checking');
    pending[1]([{ id: 'openai/gpt-oss-120b', name: 'GPT OSS' }]);
    await settle();
    expect(section.state.connection.kind).toBe('connected');
  });

  it('drops the settings and changes answered to an earlier showing', async () => {
    script({ stored: view('openAi', 'gpt-4o', null, 'wxyz') });
    const pending = [];
    shell.handle('ai_settings', () => new Promise((resolve) => pending.push(resolve)));
    shell.handle('set_ai', () => new Promise((resolve) => pending.push(resolve)));
    const section = createAiSection({ invoke });
    const leave = section.subscribe(() => {});
    await settle();
    const changed = section.choose('groq');
    await settle();
    leave();
    section.subscribe(() => {});
    await settle();
    pending[0](view('anthropic', 'claude-haiku-5-5', null, 'abcd'));
    pending[1](view('groq', 'openai/gpt-oss-120b', null, 'abcd'));
    expect(await changed).toBeNull();
    await settle();
    expect(section.state).toBeNull();
    expect(calls('ai_models')).toHaveLength(0);
    pending[2](view('openAi', 'gpt-4o', null, 'wxyz'));
    await settle();
    expect(section.state.view.provider).toBe('openAi');
  });

  it('keeps the previous models while the same settings are checked again', async () => {
    script({ stored: view('openAi', 'gpt-4o', null, 'wxyz') });
    const section = createAiSection({ invoke });
    section.subscribe(() => {});
    await settle();
    shell.handle('ai_models', () => new Promise(() => {}));
    section.check(view('openAi', 'gpt-4o', null, 'wxyz'));
    expect(section.state.connection).toEqual({ kind: 'checking', models: MODELS });
    section.check(view('openAi', 'gpt-4o', null, 'new1'));
    expect(section.state.connection).toEqual({ kind: 'checking', models: null });
  });

  it('the row and the page share one state: the second shown does not clear it', async () => {
    script({ stored: view('openAi', 'gpt-4o', null, 'wxyz') });
    const section = createAiSection({ invoke });
    section.subscribe(() => {});
    await settle();
    const before = section.state;
    section.subscribe(() => {});
    expect(section.state).toBe(before);
    await settle();
    expect(calls('ai_settings')).toHaveLength(2);
  });
});

describe('changes on the AI page', () => {
  async function page(stored, models = MODELS) {
    script({ stored, models });
    const shown = show(<AiPage section={createAiSection({ invoke })} />);
    await settle();
    return shown;
  }

  it('chooses a provider with an empty model and no address, then checks', async () => {
    const p = await page(EMPTY_VIEW);
    fireEvent.change(p.container.querySelector('#ai-provider'), { target: { value: 'local' } });
    await settle();
    expect(calls('set_ai')[0].body).toEqual({ provider: 'local', model: '', baseUrl: null });
    expect(p.container.querySelector('#ai-address').value).toBe('http://localhost:11434/v1');
    expect(calls('ai_models')).toHaveLength(1);

    fireEvent.change(p.container.querySelector('#ai-provider'), { target: { value: 'off' } });
    await settle();
    expect(calls('turn_off_ai')).toHaveLength(1);
    expect(p.getByText('AI is off')).toBeTruthy();
  });

  it('shows a refused address under the address and keeps the stored one', async () => {
    const p = await page(view('local', 'llama3.1:8b', 'http://localhost:11434/v1'), LLAMA);
    shell.handle('set_ai', () => shell.refuse('badBaseUrl'));
    const field = p.container.querySelector('#ai-address');
    fireEvent.input(field, { target: { value: 'http://203.0.113.7/v1' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(calls('set_ai').at(-1).body).toEqual({ provider: 'local', model: 'llama3.1:8b', baseUrl: 'http://203.0.113.7/v1' });
    const problem = field.parentElement.querySelector('.ai-problem');
    expect(problem.textContent).toBe('Use an https address, or one on this Mac or your own network.');
    expect(native.stored.baseUrl).toBe('http://localhost:11434/v1');
  });

  it('commits the address only when it changed', async () => {
    const p = await page(view('local', 'llama3.1:8b', 'http://localhost:11434/v1'), LLAMA);
    const field = p.container.querySelector('#ai-address');
    fireEvent.input(field, { target: { value: ' http://localhost:11434/v1 ' } });
    fireEvent.blur(field);
    await settle();
    expect(calls('set_ai')).toHaveLength(0);
    fireEvent.input(field, { target: { value: 'http://10.0.0.2:11434/v1' } });
    fireEvent.blur(field);
    await settle();
    expect(calls('set_ai')).toHaveLength(1);
    expect(p.container.querySelector('#ai-address').value).toBe('http://10.0.0.2:11434/v1');
  });

  it('saves a key from the drawer with Enter, then closes it, checks and returns the focus', async () => {
    const p = await page(view('openAi', 'gpt-4o-mini'));
    const keyButton = p.getByText('Configure');
    fireEvent.click(keyButton);
    const input = p.container.querySelector('input[type=password]');
    expect(document.activeElement).toBe(input);
    expect(input.placeholder).toBe('Paste your API key');
    expect(p.getByText('Save').disabled).toBe(true);
    fireEvent.input(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(calls('set_ai_key')).toHaveLength(0);

    fireEvent.input(input, { target: { value: '  sk-test-9876  ' } });
    expect(p.getByText('Save').disabled).toBe(false);
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(calls('set_ai_key')[0].body).toEqual({ key: 'sk-test-9876' });
    expect(p.container.querySelector('input[type=password]')).toBeNull();
    expect(p.container.querySelector('.ai-key-hint').textContent).toBe('••••••••••••9876');
    expect(calls('ai_models')).toHaveLength(1);
    expect(document.activeElement.textContent).toBe('Change');
  });

  it('closes the drawer on Escape without the window hearing it, clearing the input', async () => {
    const p = await page(view('local', 'llama3.1:8b', 'http://localhost:11434/v1'), 'network');
    const heard = vi.fn();
    window.addEventListener('keydown', heard);
    fireEvent.click(p.getByText('Configure'));
    const input = p.container.querySelector('input[type=password]');
    expect(input.placeholder).toBe('Optional');
    fireEvent.input(input, { target: { value: 'half a key' } });
    fireEvent.keyDown(input, { key: 'Escape' });
    window.removeEventListener('keydown', heard);
    expect(heard).not.toHaveBeenCalled();
    expect(p.container.querySelector('input[type=password]')).toBeNull();
    expect(document.activeElement.textContent).toBe('Configure');
    fireEvent.click(p.getByText('Configure'));
    expect(p.container.querySelector('input[type=password]').value).toBe('');
    expect(p.getByText('Cancel')).toBeTruthy();
    fireEvent.click(p.getByText('Cancel'));
    expect(p.container.querySelector('input[type=password]')).toBeNull();
  });

  it('deletes a key, checks and puts the focus on the key button', async () => {
    const p = await page(view('openAi', 'gpt-4o', null, 'wxyz'));
    fireEvent.click(p.getByText('Delete'));
    await settle();
    expect(calls('set_ai_key')[0].body).toEqual({ key: '' });
    expect(p.container.querySelector('.ai-key-hint').textContent).toBe('Not added');
    expect(p.getByText('Add an API key to connect.')).toBeTruthy();
    expect(document.activeElement.textContent).toBe('Configure');
  });

  it('shows a keychain refusal under the key', async () => {
    const p = await page(view('openAi', 'gpt-4o', null, 'wxyz'));
    shell.handle('set_ai_key', () => shell.refuse('keychain'));
    fireEvent.click(p.getByText('Delete'));
    await settle();
    expect(p.container.querySelector('.ai-problem').textContent).toBe(
      'The key couldn’t be saved to or read from the keychain.',
    );
  });

  it('chooses a model from the list without a new check', async () => {
    const p = await page(view('openAi', 'gpt-4o', null, 'wxyz'));
    const menu = p.container.querySelector('#ai-model');
    expect([...menu.options].map((o) => [o.value, o.textContent])).toEqual([
      ['gpt-4o', 'GPT-4o'],
      ['gpt-4o-mini', 'GPT-4o mini'],
    ]);
    fireEvent.change(menu, { target: { value: 'gpt-4o-mini' } });
    await settle();
    expect(calls('set_ai').at(-1).body).toEqual({ provider: 'openAi', model: 'gpt-4o-mini', baseUrl: null });
    expect(p.container.querySelector('.ai-card-line').textContent).toBe('gpt-4o-mini');
    expect(calls('ai_models')).toHaveLength(1);
  });

  it('stores a typed model name when the list is empty, without a new check', async () => {
    const p = await page(view('custom', '', 'https://llm.example.com/v1', 'wxyz'), []);
    const field = p.container.querySelector('#ai-model');
    expect(field.placeholder).toBe('Model name');
    fireEvent.input(field, { target: { value: '  mixtral  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(calls('set_ai').at(-1).body).toEqual({ provider: 'custom', model: 'mixtral', baseUrl: 'https://llm.example.com/v1' });
    expect(p.container.querySelector('.ai-card-line').textContent).toBe('mixtral');
    expect(calls('ai_models')).toHaveLength(1);
  });

  it('checks again from the card', async () => {
    const p = await page(view('local', 'llama3.1:8b', 'http://localhost:11434/v1'), 'network');
    native.models = MODELS;
    fireEvent.click(p.getByText('Check again'));
    await settle();
    expect(calls('ai_settings')).toHaveLength(2);
    expect(calls('ai_models')).toHaveLength(2);
    expect(p.container.querySelector('.ai-status.ai-pill').textContent).toBe('Connected');
  });

  it('tells what the AI page sends a provider', async () => {
    const p = await page(EMPTY_VIEW);
    const about = p.getByLabelText('About AI');
    fireEvent.click(about);
    expect(p.getByText('Polish with AI sends only step titles and descriptions to this provider.')).toBeTruthy();
  });
});
