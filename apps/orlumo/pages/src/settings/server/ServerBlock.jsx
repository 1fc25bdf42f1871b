import './server.css';
import { useEffect, useState } from 'preact/hooks';
import { Label } from '@travoline/recorder-ui/label';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke, listen } from '@travoline/recorder-ui/shell';
import { ReachLine } from '../../shared/reach.jsx';
import { Sheet, useSheet } from '../../shared/sheet.jsx';
import { Button } from '../../shared/form.jsx';
import { useFrame } from '../frame.jsx';
import { InfoHint, useWindowFocus } from '../rows.jsx';
import { useStore } from '../store.js';
import { createServerSection, lostTheServer, managedEnded, managedWord, serverLabel } from './state.js';

let pageSection = null;
export function serverSection() {
  pageSection ??= createServerSection({ invoke });
  return pageSection;
}
export function resetServerSectionForTests() {
  pageSection = null;
}

export const SERVER_NAME = 'orlumoLibrary.server';

function ServerIcon() {
  return (
    <svg class="server-icon" viewBox="0 0 20 20" width="20" height="20" aria-hidden="true" focusable="false">
      <rect x="3" y="3.5" width="14" height="5" rx="1.5" fill="none" stroke="currentColor" stroke-width="1.4" />
      <rect x="3" y="11.5" width="14" height="5" rx="1.5" fill="none" stroke="currentColor" stroke-width="1.4" />
      <circle cx="6" cy="6" r="0.9" fill="currentColor" />
      <circle cx="6" cy="14" r="0.9" fill="currentColor" />
    </svg>
  );
}

// A warning whose quoted phrases show in bold.
function Note({ text, warning = true }) {
  return (
    <p class={warning ? 'server-note settings-warning' : 'server-note'} role={warning ? 'alert' : undefined}>
      <Label text={text} />
    </p>
  );
}

function LeaveDialog({ server, closing, onClose, onLeave }) {
  const { t, tn } = useWords();
  const unshared = (server.waiting?.length ?? 0) + (server.keptHere?.length ?? 0);
  const line = t('orlumoSettings.leaveLine') + (unshared > 0 ? ` ${tn('orlumoSettings.leaveUnshared', unshared)}` : '');
  const title = t('orlumoSettings.leaveTitle', { server: serverLabel(server) });
  return (
    <Sheet
      label={title}
      icon="!"
      danger
      closing={closing}
      title={title}
      line={line}
      actions={
        <>
          <Button onClick={onClose}>{t('common.cancel')}</Button>
          <Button kind="danger" onClick={onLeave} data-autofocus>
            {t('orlumoSettings.leaveServer')}
          </Button>
        </>
      }
    />
  );
}

// The library server's row of the Library section, with its leave dialog. `entry` is the
// server's item of "libraries_view", `libraries` that list's owner.
export function ServerBlock({ entry, libraries, section = serverSection() }) {
  const { t } = useWords();
  const frame = useFrame();
  const { server, managed } = useStore(section.store);
  const [leaving, setLeaving] = useState(false);
  const [shown, closing] = useSheet(leaving && server ? server : null);

  useEffect(() => {
    const openJoin = (link) => {
      section.opening(link);
      frame.openPage('library', 'join');
    };
    section.load();
    const stops = [
      listen('library://server', () => section.load()),
      listen('settings://join-link', () => section.takeLink(openJoin)),
    ];
    // A link that came before the page was ready waits for this first ask.
    section.takeLink(openJoin);
    return () => stops.forEach((s) => s());
  }, [section]);
  useWindowFocus(() => section.load());

  const name = t(SERVER_NAME);
  const paired = server !== null;
  const lost = paired && lostTheServer(server);
  const leave = async () => {
    setLeaving(false);
    await section.leave();
    libraries.load();
  };

  let text;
  if (paired) {
    text = (
      <div class="settings-row-text" title={t('orlumoSettings.joinedAs', { address: server.address, device: server.device })}>
        <span class="settings-row-label server-name">{serverLabel(server)}</span>
        <span class="settings-row-hint">
          <ReachLine reach={server.reach} />
        </span>
      </div>
    );
  } else {
    const line = managedWord(managed);
    text = (
      <div class="settings-row-text">
        <span class="settings-row-label">
          {name}
          <InfoHint label={t('orlumoSettings.about', { name })} text={t('orlumoServer.joinHint')} />
        </span>
        {line && <span class="settings-row-hint server-managed-line">{t(line, { code: managed.state.code ?? '' })}</span>}
      </div>
    );
  }

  return (
    <div class="settings-row server-row">
      <input
        type="checkbox"
        aria-label={t('orlumoSettings.use', { name })}
        checked={entry?.on === true}
        disabled={!paired || !entry}
        onChange={(e) => libraries.setOn('server', e.currentTarget.checked)}
      />
      <ServerIcon />
      {text}
      <div class="settings-row-control">
        {paired && lost && server.managed && (
          <button type="button" onClick={section.rejoin}>
            {t('orlumoServer.joinAgain')}
          </button>
        )}
        {paired && !lost && (
          <button type="button" onClick={() => frame.openPage('library', 'invite')}>
            {t('orlumoSettings.inviteAction')}
          </button>
        )}
        {paired && !server.managed && (
          <button type="button" onClick={() => setLeaving(true)}>
            {t('orlumoSettings.leave')}
          </button>
        )}
        {!paired && managed && managedEnded(managed) && (
          <button type="button" onClick={section.askAgain}>
            {t('orlumoServer.askAgain')}
          </button>
        )}
        {!paired && !managed && (
          <button
            type="button"
            onClick={() => {
              section.opening(null);
              frame.openPage('library', 'join');
            }}
          >
            {t('orlumoSettings.joinAction')}
          </button>
        )}
      </div>
      {shown && (
        <LeaveDialog server={shown} onClose={() => setLeaving(false)} onLeave={leave} closing={closing} />
      )}
    </div>
  );
}

// The notes under the group, each only while its condition holds.
export function ServerNotes({ section = serverSection() }) {
  const { t } = useWords();
  const { server, pendingLink } = useStore(section.store);
  if (!server) return null;
  const notes = [];
  if (pendingLink)
    notes.push(['link', t('orlumoServer.leaveFirst', { address: pendingLink.address, server: serverLabel(server) })]);
  if (server.reach === 'unpaired')
    notes.push(['unpaired', t(server.managed ? 'orlumoServer.disconnectedManaged' : 'orlumoServer.disconnected')]);
  if (server.reach === 'notTheServer')
    notes.push(['other', t(server.managed ? 'orlumoSettings.differentServerManaged' : 'orlumoSettings.differentServer')]);
  return (
    <div class="server-notes">
      {notes.map(([key, text]) => (
        <Note key={key} text={text} />
      ))}
      {server.managed && <Note text={t('orlumoServer.managedBy')} warning={false} />}
    </div>
  );
}
