import './server.css';
import { useEffect, useState } from 'preact/hooks';
import { Label } from '@travoline/recorder-ui/label';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke } from '@travoline/recorder-ui/shell';
import { CopyButton, InfoHint } from '../rows.jsx';
import { invitingRefusalWord } from './state.js';

// A row of a text to copy, the text shown under its label.
function CopyRow({ label, text }) {
  const { t } = useWords();
  return (
    <div class="settings-row">
      <div class="settings-row-text">
        <span class="settings-row-label">{label}</span>
        <span class="settings-row-hint server-copied-text">{text}</span>
      </div>
      <div class="settings-row-control">
        <CopyButton text={text} label={`${t('settings.copy')}: ${label}`} />
      </div>
    </div>
  );
}

// The invite page: a new invitation code for another device, its note, the server's address
// and the join link, each with a copy button.
export function InvitePage() {
  const { t } = useWords();
  const [made, setMade] = useState(null); // { view } or { problem }
  useEffect(() => {
    let alive = true;
    invoke('invite_server').then(
      (view) => alive && setMade({ view }),
      (refusal) => alive && setMade({ problem: invitingRefusalWord(refusal) }),
    );
    return () => {
      alive = false;
    };
  }, []);
  const heading = t('orlumoServer.inviteHeading');
  let body;
  if (!made) {
    body = (
      <p class="server-looking" role="status">
        <span class="spinner" aria-hidden="true" />
        {t('orlumoServer.making')}
      </p>
    );
  } else if (made.problem) {
    body = (
      <p class="settings-warning" role="alert">
        {t(made.problem)}
      </p>
    );
  } else {
    const { view } = made;
    body = (
      <>
        <div class="server-invitation">
          <span class="server-invitation-code">{view.code}</span>
          <CopyButton text={view.code} label={`${t('settings.copy')}: ${view.code}`} />
        </div>
        <p class="server-invite-note">
          <Label text={t('orlumoServer.inviteNote', { hours: view.hours })} />
        </p>
        <div class="settings-group">
          <CopyRow label={t('orlumoServer.address')} text={view.address} />
          {view.link && <CopyRow label={t('orlumoServer.joinLink')} text={view.link} />}
        </div>
      </>
    );
  }
  return (
    <div class="server-invite">
      <h2 class="settings-group-title server-heading">
        {heading}
        <InfoHint label={t('orlumoSettings.about', { name: heading })} text={t('orlumoServer.inviteHint')} />
      </h2>
      {body}
    </div>
  );
}
