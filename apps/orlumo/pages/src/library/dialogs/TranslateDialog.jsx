// The translate dialog of one guide or several: the language and the keep-names switch, who the
// text goes to, then the guides translated one after another with their progress.
import { useWords } from '@travoline/recorder-ui/words-context';
import { useStore } from '../../shared/use-store.js';
import { Progress, Sheet } from '../../shared/sheet.jsx';
import { Button, Check, Notice, Select } from '../../shared/form.jsx';
import { Icon } from '../Icons.jsx';
import { useDialogWork } from './use-dialog-work.js';
import { LANGUAGES, createTranslate, languageLabel, progressPercent, sentTo } from './translate.js';

export function TranslateDialog({ library, targets, several, closing }) {
  const words = useWords();
  const { t, tn } = words;
  const dialog = useDialogWork(library, () => createTranslate({ page: library, words, targets, several }), closing);
  const d = useStore(dialog);
  const count = targets.length;

  if (d.translating) {
    const title = several
      ? tn('orlumoTranslate.translatingGuides', count, { number: d.index + 1 })
      : t('orlumoTranslate.translatingTitle', { title: targets[0].title });
    const total = Number(d.progress?.total) || 0;
    const line = d.progress ? tn('orlumoTranslate.progress', total, { done: Number(d.progress.done) || 0 }) : `${d.language}\u2026`;
    return (
      <Sheet label={title} icon={<Icon name="translate" />} closing={closing} title={title} line={line}>
        <Progress value={progressPercent(d.index, count, d.progress)} label={title} />
      </Sheet>
    );
  }

  const title = several ? tn('orlumoTranslate.translateGuides', count) : t('orlumoTranslate.translateTitle', { title: targets[0].title });
  const to = d.target ? sentTo(words, d.target) : '';
  return (
    <Sheet
      label={title}
      icon={<Icon name="translate" />}
      closing={closing}
      title={title}
      line={several ? t('orlumoTranslate.copiesLine') : t('orlumoTranslate.copyLine')}
      actions={
        <>
          <Button onClick={() => library.closeTranslate()}>{t('common.cancel')}</Button>
          <Button kind="primary" disabled={d.target?.setUp !== true} onClick={() => dialog.translate()}>
            {t('orlumoTranslate.translate')}
          </Button>
        </>
      }
    >
      {d.error && <Notice>{d.error}</Notice>}
      <Select
        label={t('orlumoTranslate.into')}
        value={d.language}
        options={LANGUAGES.map((l) => ({ value: l[0], label: languageLabel(l) }))}
        onChange={(language) => dialog.setLanguage(language)}
      />
      <Check checked={d.keepNames} label={t('orlumoTranslate.keepNames')} line={t('orlumoTranslate.keepNamesLine')} onChange={(on) => dialog.setKeepNames(on)} />
      {d.target?.setUp === true && <p class="qx-sheet-note">{t(several ? 'orlumoTranslate.sentGuides' : 'orlumoTranslate.sent', { to })}</p>}
      {d.target && d.target.setUp !== true && (
        <div class="qx-sheet-offer">
          <p class="qx-sheet-note">{t('orlumoTranslate.notSetUp')}</p>
          <Button small onClick={() => dialog.openSettings()}>
            {t('common.openSettings')}
          </Button>
        </div>
      )}
    </Sheet>
  );
}
