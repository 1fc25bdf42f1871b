import './server.css';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke } from '@travoline/recorder-ui/shell';
import { InfoHint } from '../rows.jsx';
import { useStore } from '../store.js';
import { serverSection } from './ServerBlock.jsx';
import { askRefusalWord, inviteRefusalWord } from './state.js';

export const OTHER = 'other';
export const ADDRESS_EXAMPLE = 'library.local';

const Spinner = () => <span class="spinner" aria-hidden="true" />;

// After a search the choice stays when it is the other server or still listed; else the first
// server found, or nothing.
export function choiceAfter(choice, servers) {
  if (choice === OTHER || servers.some((s) => s.address === choice)) return choice;
  return servers[0]?.address ?? null;
}

// "123 456" as its groups of single digits.
const groupsOf = (code) => String(code).trim().split(/\s+/).filter(Boolean);

function Waiting({ joined, onCancel }) {
  const { t } = useWords();
  const groups = groupsOf(joined.code);
  return (
    <div class="server-waiting">
      <h2>{t('orlumoServer.joining', { server: joined.serverName })}</h2>
      <p>{t('orlumoServer.codeLine')}</p>
      <div class="server-code" role="img" aria-label={t('orlumoServer.joinCode', { code: groups.join('').split('').join(' ') })}>
        {groups.map((group, g) => (
          <span class="server-code-group" key={g}>
            {group.split('').map((digit, i) => (
              <span class="server-code-digit" key={i}>
                {digit}
              </span>
            ))}
          </span>
        ))}
      </div>
      <p class="server-waiting-line" role="status">
        <Spinner />
        {t('orlumoServer.waiting')}
      </p>
      <div class="server-actions">
        <button type="button" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
    </div>
  );
}

// The join page: a server found on the network or typed, this device's name and an optional
// invitation code; with a code it joins at once, without one it asks and waits for the admin.
export function JoinPage({ link = null, onBack }) {
  const { t } = useWords();
  const [servers, setServers] = useState(null); // null until the first search answers
  const [searching, setSearching] = useState(false);
  const [choice, setChoice] = useState(link ? OTHER : null);
  const [address, setAddress] = useState(link?.address ?? '');
  const [name, setName] = useState('');
  const [code, setCode] = useState(link?.code ?? '');
  const [problem, setProblem] = useState(null);
  const [running, setRunning] = useState(false);
  const [joined, setJoined] = useState(null); // the join view while waiting
  const typedName = useRef(false);
  const alive = useRef(true);
  const attempt = useRef(0);
  const addressField = useRef(null);
  const choiceRef = useRef(choice);
  choiceRef.current = choice;
  const serversRef = useRef(servers);
  serversRef.current = servers;

  const search = async () => {
    setSearching(true);
    let found = null;
    try {
      found = await invoke('find_servers');
    } catch {
      found = null;
    }
    if (!alive.current) return;
    setSearching(false);
    // A failed search keeps the list it had.
    const list = Array.isArray(found) ? found : (serversRef.current ?? []);
    setServers(list);
    setChoice(choiceAfter(choiceRef.current, list));
  };

  useEffect(() => {
    alive.current = true;
    invoke('computer_name').then(
      (computer) => {
        if (alive.current && !typedName.current && typeof computer === 'string') setName(computer);
      },
      () => {},
    );
    search();
    return () => {
      alive.current = false;
      invoke('cancel_join').catch(() => {});
    };
  }, []);

  const listed = Array.isArray(servers) && servers.length > 0;
  const typing = choice === OTHER || (servers !== null && !listed) || (servers === null && link !== null);
  const target = typing ? address.trim() : (choice ?? '');
  const hasCode = code.trim() !== '';
  const ready = name.trim() !== '' && !running && target !== '';

  const ended = (mine) => mine === attempt.current && alive.current;

  const go = async () => {
    if (!ready) return;
    const mine = ++attempt.current;
    setProblem(null);
    setRunning(true);
    const device = name.trim();
    if (hasCode) {
      try {
        await invoke('join_by_invitation', { address: target, code: code.trim(), device });
        if (ended(mine)) onBack();
      } catch (refusal) {
        if (ended(mine)) setProblem(inviteRefusalWord(refusal));
      } finally {
        if (ended(mine)) setRunning(false);
      }
      return;
    }
    try {
      const view = await invoke('ask_to_join', { address: target, device });
      if (!ended(mine)) return;
      setJoined(view);
      await invoke('wait_to_join');
      if (ended(mine)) onBack();
    } catch (refusal) {
      if (!ended(mine)) return;
      setJoined(null);
      setProblem(askRefusalWord(refusal));
    } finally {
      if (ended(mine)) setRunning(false);
    }
  };

  const cancelWaiting = () => {
    attempt.current += 1;
    setJoined(null);
    setRunning(false);
    invoke('cancel_join').catch(() => {});
  };

  const onEnter = (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    go();
  };

  if (joined) return <Waiting joined={joined} onCancel={cancelWaiting} />;

  const addressRow = (
    <input
      ref={addressField}
      id="server-address"
      class="server-field"
      type="text"
      spellcheck={false}
      autocomplete="off"
      placeholder={ADDRESS_EXAMPLE}
      aria-label={t('orlumoServer.address')}
      value={address}
      onInput={(e) => setAddress(e.currentTarget.value)}
      onKeyDown={onEnter}
    />
  );
  const addressLine = (
    <div class="settings-row">
      <label class="server-label" for="server-address">
        {t('orlumoServer.address')}
      </label>
      {addressRow}
    </div>
  );
  const searchControl = searching ? (
    <span class="server-looking" role="status">
      <Spinner />
      {t('orlumoServer.looking')}
    </span>
  ) : (
    <button type="button" onClick={search}>
      {t('orlumoServer.searchAgain')}
    </button>
  );

  let found;
  if (servers === null) {
    found = (
      <>
        <div class="settings-row">
          <span class="server-looking" role="status">
            <Spinner />
            {t('orlumoServer.looking')}
          </span>
        </div>
        {link && addressLine}
      </>
    );
  } else if (!listed) {
    found = (
      <>
        <div class="settings-row" role="status">
          <div class="settings-row-text">
            <span class="settings-row-label">{t('orlumoServer.noneFound')}</span>
            <span class="settings-row-hint">{t('orlumoServer.noneFoundHint')}</span>
          </div>
          <div class="settings-row-control">{searchControl}</div>
        </div>
        {addressLine}
      </>
    );
  } else {
    const pick = (value) => {
      setChoice(value);
      if (value === OTHER) setTimeout(() => addressField.current?.focus(), 0);
    };
    found = (
      <>
        <div class="server-choices" role="radiogroup" aria-label={t('orlumoServer.foundHeading')}>
          {servers.map((s) => (
            <label class="settings-row server-choice" key={s.address}>
              <input type="radio" name="server" checked={choice === s.address} onChange={() => pick(s.address)} />
              <span class="settings-row-text">
                <span class="settings-row-label server-name">{s.name}</span>
                <span class="settings-row-hint">{s.address}</span>
              </span>
            </label>
          ))}
          <label class="settings-row server-choice">
            <input type="radio" name="server" checked={choice === OTHER} onChange={() => pick(OTHER)} />
            <span class="settings-row-label">{t('orlumoServer.otherServer')}</span>
          </label>
          {choice === OTHER && <div class="settings-row server-other">{addressRow}</div>}
        </div>
        <div class="settings-row server-search">{searchControl}</div>
      </>
    );
  }

  return (
    <div class="server-join">
      <h2 class="settings-group-title server-heading">
        {t('orlumoServer.foundHeading')}
        <InfoHint label={t('orlumoServer.aboutServers')} text={t('orlumoServer.joinHint')} />
      </h2>
      <div class="settings-group">{found}</div>
      <h2 class="settings-group-title server-heading">{t('orlumoServer.deviceHeading')}</h2>
      <div class="settings-group">
        <div class="settings-row">
          <label class="server-label" for="server-device">
            {t('orlumoServer.deviceName')}
          </label>
          <input
            id="server-device"
            class="server-field"
            type="text"
            value={name}
            onInput={(e) => {
              typedName.current = true;
              setName(e.currentTarget.value);
            }}
          />
        </div>
        <div class="settings-row">
          <label class="server-label" for="server-code">
            {t('orlumoServer.invitation')}
          </label>
          <input
            id="server-code"
            class="server-field"
            type="text"
            autocomplete="off"
            spellcheck={false}
            placeholder={t('orlumoSettings.optional')}
            value={code}
            onInput={(e) => setCode(e.currentTarget.value)}
            onKeyDown={onEnter}
          />
        </div>
        <p class="settings-note">{t(hasCode ? 'orlumoServer.invitedNote' : 'orlumoServer.askNote')}</p>
      </div>
      <p class="settings-warning server-problem" aria-live="polite">
        {problem ? t(problem) : ''}
      </p>
      <div class="server-actions">
        <button type="button" onClick={onBack}>
          {t('common.cancel')}
        </button>
        <button type="button" class="primary" disabled={!ready} onClick={go}>
          {running && <Spinner />}
          {t(hasCode ? 'orlumoServer.join' : 'orlumoServer.ask')}
        </button>
      </div>
    </div>
  );
}

// The frame's page "join": opened fresh for each link to another address.
export function JoinPageHost({ onBack, section = serverSection() }) {
  const { join } = useStore(section.store);
  return <JoinPage key={join?.opened ?? 0} link={join?.link ?? null} onBack={onBack} />;
}
