import './ai.css';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { ADDRESS_PLACEHOLDERS, PROVIDERS, displayName } from '../../shared/ai.js';
import { modelsOf } from './state.js';
import { Mark, Status } from './Status.jsx';
import { aiSection, useAiState } from './section.js';

const OFF = 'off';
const MASK = '•'.repeat(12);

function Problem({ problem, at }) {
  const { t } = useWords();
  if (problem?.at !== at) return null;
  return (
    <p class="ai-problem" role="alert">
      {t(problem.line)}
    </p>
  );
}

function Card({ state, onCheckAgain }) {
  const { t } = useWords();
  const { view, connection } = state;
  let line = null;
  if (connection.kind === 'none') line = t('orlumoSettings.noProviderLine');
  else if (connection.kind === 'waiting' || connection.kind === 'refused') line = t(connection.line);
  else if (view.model.trim()) line = view.model.trim();
  return (
    <section class="ai-card" aria-live="polite">
      <Mark provider={view.provider} large />
      <div class="ai-card-text">
        <h2>{view.provider ? displayName(view.provider, t) : t('orlumoSettings.noProvider')}</h2>
        {line && <p class="ai-card-line">{line}</p>}
      </div>
      {connection.kind === 'refused' && (
        <button type="button" onClick={onCheckAgain}>
          {t('orlumoSettings.checkAgain')}
        </button>
      )}
      <Status connection={connection} pill />
    </section>
  );
}

function Models({ view, models, problem, onChoose }) {
  const { t } = useWords();
  const [typed, setTyped] = useState(view.model);
  useEffect(() => setTyped(view.model), [view.model]);
  const entries = models.map((m) => ({ id: m.id, name: m.name }));
  if (view.model && !models.some((m) => m.id === view.model)) entries.unshift({ id: view.model, name: view.model });
  return (
    <div class="ai-field">
      <label for="ai-model">{t('orlumoSettings.model')}</label>
      <Problem problem={problem} at="model" />
      {models.length > 0 ? (
        <select id="ai-model" value={view.model} onChange={(e) => onChoose(e.currentTarget.value)}>
          {entries.map((m) => (
            <option key={m.id} value={m.id}>
              {m.name}
            </option>
          ))}
        </select>
      ) : (
        <>
          <p class="ai-warning">{t('orlumoSettings.noModels')}</p>
          <input
            id="ai-model"
            type="text"
            placeholder={t('orlumoSettings.modelName')}
            value={typed}
            onInput={(e) => setTyped(e.currentTarget.value)}
            onBlur={() => onChoose(typed)}
            onKeyDown={(e) => e.key === 'Enter' && onChoose(typed)}
          />
        </>
      )}
    </div>
  );
}

// The AI page of Settings: provider, address, key and model, and whether the provider answers.
export function AiPage({ section = aiSection(), onBack }) {
  const { t } = useWords();
  const state = useAiState(section);
  const [problem, setProblem] = useState(null);
  const [about, setAbout] = useState(false);
  const [drawer, setDrawer] = useState(false);
  const [key, setKey] = useState('');
  const [address, setAddress] = useState('');
  const keyButton = useRef(null);
  const keyInput = useRef(null);
  const view = state?.view;

  useEffect(() => setAddress(view?.baseUrl ?? ''), [view?.provider, view?.baseUrl]);
  useEffect(() => {
    if (drawer) keyInput.current?.focus();
  }, [drawer]);

  // Each action first clears the problem; a refusal is shown under the field it came from.
  const act = (at, done) => {
    setProblem(null);
    return done.then((line) => {
      if (line) setProblem({ at, line });
      return line;
    });
  };
  const closeDrawer = () => {
    setDrawer(false);
    setKey('');
    keyButton.current?.focus();
  };
  const chooseProvider = (value) => {
    setDrawer(false);
    setKey('');
    act('provider', value === OFF ? section.turnOff() : section.choose(value));
  };
  const commitAddress = () => act('address', section.commitAddress(address));
  const saveKey = () => {
    if (!key.trim()) return;
    act('key', section.saveKey(key)).then((line) => line || closeDrawer());
  };
  const deleteKey = () =>
    act('key', section.deleteKey()).then((line) => line || keyButton.current?.focus());
  const chooseModel = (model) => act('model', section.chooseModel(model));

  const provider = view?.provider ?? null;
  const models = state ? modelsOf(state.connection) : null;
  const takesAddress = provider === 'local' || provider === 'custom';

  return (
    <div class="ai-page">
      <header class="ai-header">
        {onBack && (
          <button type="button" class="ai-back" onClick={onBack}>
            {t('common.back')}
          </button>
        )}
        <h1>{t('orlumoSettings.ai')}</h1>
        <button
          type="button"
          class="ai-about"
          aria-label={t('orlumoSettings.about', { name: 'AI' })}
          aria-expanded={about}
          onClick={() => setAbout(!about)}
        >
          i
        </button>
      </header>
      {about && <p class="ai-hint">{t('orlumoSettings.aiHint')}</p>}
      {state && <Card state={state} onCheckAgain={() => section.load()} />}
      {view && (
        <div class="ai-settings">
          <div class="ai-field">
            <label for="ai-provider">{t('orlumoSettings.provider')}</label>
            <Problem problem={problem} at="provider" />
            <select id="ai-provider" value={provider ?? OFF} onChange={(e) => chooseProvider(e.currentTarget.value)}>
              <option value={OFF}>{t('orlumoSettings.aiOff')}</option>
              {PROVIDERS.map((p) => (
                <option key={p} value={p}>
                  {displayName(p, t)}
                </option>
              ))}
            </select>
          </div>
          {takesAddress && (
            <div class="ai-field">
              <label for="ai-address">{t('orlumoSettings.address')}</label>
              <Problem problem={problem} at="address" />
              <input
                id="ai-address"
                type="text"
                placeholder={ADDRESS_PLACEHOLDERS[provider]}
                value={address}
                onInput={(e) => setAddress(e.currentTarget.value)}
                onBlur={commitAddress}
                onKeyDown={(e) => e.key === 'Enter' && commitAddress()}
              />
            </div>
          )}
          {provider && (
            <div class="ai-field">
              <span class="ai-label">{t('orlumoSettings.apiKey')}</span>
              <Problem problem={problem} at="key" />
              <span class="ai-key-hint">{view.keyHint ? MASK + view.keyHint : t('orlumoSettings.keyNotAdded')}</span>
              <button type="button" ref={keyButton} onClick={() => (drawer ? closeDrawer() : setDrawer(true))}>
                {drawer
                  ? t('common.cancel')
                  : view.keyHint
                    ? t('orlumoSettings.changeKey')
                    : t('orlumoSettings.configure')}
              </button>
              {view.keyHint && !drawer && (
                <button type="button" class="ai-destructive" onClick={deleteKey}>
                  {t('orlumoSettings.delete')}
                </button>
              )}
              {drawer && (
                <div class="ai-drawer">
                  <input
                    ref={keyInput}
                    type="password"
                    aria-label={t('orlumoSettings.apiKey')}
                    placeholder={provider === 'local' ? t('orlumoSettings.optional') : t('orlumoSettings.pasteKey')}
                    value={key}
                    onInput={(e) => setKey(e.currentTarget.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        saveKey();
                      } else if (e.key === 'Escape') {
                        // The drawer takes it; the window never sees it.
                        e.preventDefault();
                        e.stopPropagation();
                        closeDrawer();
                      }
                    }}
                  />
                  <button type="button" class="ai-primary" disabled={!key.trim()} onClick={saveKey}>
                    {t('orlumoSettings.save')}
                  </button>
                </div>
              )}
            </div>
          )}
          {models && <Models view={view} models={models} problem={problem} onChoose={chooseModel} />}
        </div>
      )}
    </div>
  );
}
