// The pane card's line for each moment of the card over System Settings.
export function lineOf({ t }, words) {
  if (!words) return '';
  switch (words.moment) {
    case 'switch':
      return t('panels.turnOn', { name: words.name ?? '' });
    case 'asking':
      return t('setup.choose', { label: t('setup.openSystemSettings') });
    case 'quitAndReopen':
      return t('setup.choose', { label: t('panels.quitAndReopen') });
    case 'stuck':
      return t('panels.stuck', { back: t('common.back'), reset: t('setup.resetAndRetry') });
    default:
      return '';
  }
}
