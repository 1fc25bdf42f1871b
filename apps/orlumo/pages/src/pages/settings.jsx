import { useState } from 'preact/hooks';
import { mount } from '../shared/mount.jsx';
import { AiPage } from '../settings/ai/AiPage.jsx';
import { AiRow } from '../settings/ai/AiRow.jsx';

// Until the Settings frame with its section list exists, the AI row stands alone and opens
// the AI page.
function Settings() {
  const [open, setOpen] = useState(false);
  return open ? <AiPage onBack={() => setOpen(false)} /> : <AiRow onOpen={() => setOpen(true)} />;
}

mount(Settings);
