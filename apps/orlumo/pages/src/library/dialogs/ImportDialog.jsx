// The review of a pqz file read for import: who made it, where its guides go, what to do with
// those the chosen library already holds; then "confirm_import" or "cancel_import".
import { useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Sheet } from '../../shared/sheet.jsx';
import { Button, Select } from '../../shared/form.jsx';
import { PlacePicker } from '../../shared/place-picker.jsx';
import { importProblem } from '../banners.js';
import { Icon } from '../Icons.jsx';
import { choose, fileHasCollections, importBlocked, importPayload, importPlaces, importRows, madeByLine, openingPlace } from './import-review.js';

const CHOICES = ['keepBoth', 'replace', 'skip'];

function GuideRow({ row, index, busy, onChoose }) {
  const { t } = useWords();
  return (
    <li class="qx-import-row">
      <span class="qx-import-title">{row.title}</span>
      {row.held ? (
        <div class="qx-import-held">
          <span class="qx-import-warning">
            <Icon name="warning" />
            {t('orlumoLibrary.alreadyInLibrary')}
          </span>
          <Select
            class="qx-import-choice"
            label={t('orlumoLibrary.whenInLibrary')}
            value={row.choice}
            disabled={busy}
            options={CHOICES.map((value) => ({ value, label: t(`orlumoLibrary.${value}`) }))}
            onChange={(value) => onChoose(index, value)}
          />
        </div>
      ) : (
        <span class="qx-import-line">{row.line}</span>
      )}
    </li>
  );
}

export function ImportDialog({ library, dialog, s, closing }) {
  const words = useWords();
  const { t, tn } = words;
  const { view } = dialog;
  const [place, setPlace] = useState(() => openingPlace(s.place, s.libraries, view));
  const [choices, setChoices] = useState({});
  const places = importPlaces(s.libraries);
  const busy = s.busy;
  const count = view?.guides?.length ?? 0;
  const rows = importRows(words, view, place, choices);

  const cancel = () => {
    void library.ask('cancel_import');
    library.closeDialog();
  };
  async function confirm() {
    library.setBusy(true);
    try {
      const a = await library.ask('confirm_import', importPayload(view, place, choices));
      if (!a || library.get().dialog !== dialog) return;
      library.closeDialog();
      if ('refused' in a) library.showProblem(importProblem(words, a.refused));
    } finally {
      library.setBusy(false);
    }
  }

  return (
    <Sheet
      label={tn('orlumoLibrary.importGuides', count)}
      icon={<Icon name="import" />}
      closing={closing}
      title={tn('orlumoLibrary.importGuides', count)}
      info={{ label: t('orlumoLibrary.aboutFile'), text: t('orlumoLibrary.importHint') }}
      line={madeByLine(words, view)}
      class="qx-import"
      actions={
        <>
          <Button disabled={busy} onClick={cancel}>
            {t('common.cancel')}
          </Button>
          <Button kind="primary" busy={busy} disabled={importBlocked({ view, place, choices, places, busy })} onClick={confirm}>
            {busy ? t('orlumoLibrary.importing') : t('orlumoLibrary.importAction')}
          </Button>
        </>
      }
    >
      <PlacePicker places={places} place={place} asInFile={fileHasCollections(view)} disabled={busy} onChange={setPlace} />
      <ul class="qx-import-rows">
        {rows.map((row, i) => (
          <GuideRow key={i} row={row} index={i} busy={busy} onChoose={(index, value) => setChoices((c) => choose(c, index, value))} />
        ))}
      </ul>
    </Sheet>
  );
}
