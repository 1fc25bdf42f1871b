import { AiPage } from './ai/AiPage.jsx';
import { AiRow } from './ai/AiRow.jsx';
import { useFrame } from './frame.jsx';

function Ai() {
  const frame = useFrame();
  return (
    <div class="settings-group">
      <AiRow onOpen={() => frame.openPage('ai', 'ai')} />
    </div>
  );
}

export const ai = {
  name: 'ai',
  title: 'orlumoSettings.ai',
  icon: '✦',
  Body: Ai,
  // The frame's title bar has the Back button.
  pages: { ai: () => <AiPage /> },
};
