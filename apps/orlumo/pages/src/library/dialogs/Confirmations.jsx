// The sheets of the page's one dialog slot that confirm or name: delete one guide, several or a
// collection, and a new collection for one guide or several. Each closes the slot it was given
// and drops an answer that comes after the slot holds another dialog.
import { useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Progress, Sheet } from '../../shared/sheet.jsx';
import { Button } from '../../shared/form.jsx';
import { COLLECTION_NAME_MAX, cleanName } from '../../shared/library-names.js';
import { cardKey, libraryPlace, samePlace, collectionPlace } from '../model.js';
import { plain } from '../banners.js';
import { doneLine } from '../export/formats.js';
import { Icon } from '../Icons.jsx';

// Runs `work` with the page busy; `then(done)` only while the slot still holds `dialog`.
async function busyWith(library, dialog, work, then) {
  library.setBusy(true);
  try {
    const done = await work();
    if (library.get().dialog === dialog) {
      library.closeDialog();
      then?.(done);
    }
  } finally {
    library.setBusy(false);
  }
}

// A destructive question: the danger icon, the words, and "keep" beside the danger action.
function DeleteSheet({ library, label, icon = 'bin', title, line, keep, go, busy, closing, onGo }) {
  return (
    <Sheet
      label={label}
      icon={<Icon name={icon} />}
      danger
      closing={closing}
      title={title}
      line={line}
      actions={
        <>
          <Button disabled={busy} onClick={() => library.closeDialog()}>
            {keep}
          </Button>
          <Button kind="danger" disabled={busy} onClick={onGo}>
            {go}
          </Button>
        </>
      }
    />
  );
}

export function DeleteDialog({ library, dialog, busy, closing }) {
  const { t } = useWords();
  const { card } = dialog;
  const remove = () =>
    busyWith(
      library,
      dialog,
      () => library.ask('delete_guide', { library: card.library, id: card.id }),
      (a) => {
        if (a && 'refused' in a) library.showProblem(plain(t('orlumoLibrary.notDeleted')));
        else if (a) library.dropFromSelection(cardKey(card));
      },
    );
  return (
    <DeleteSheet
      library={library}
      label={t('common.delete')}
      title={card.unreadable ? t('orlumoLibrary.deleteUnreadable') : t('orlumoLibrary.deleteTitle', { title: card.title })}
      line={t('orlumoLibrary.deleteLine')}
      keep={t('orlumoLibrary.keepIt')}
      go={t('orlumoLibrary.deletePermanently')}
      busy={busy}
      closing={closing}
      onGo={remove}
    />
  );
}

export function DeleteSeveralDialog({ library, dialog, busy, closing }) {
  const { t, tn } = useWords();
  return (
    <DeleteSheet
      library={library}
      label={t('common.delete')}
      title={tn('orlumoLibrary.deleteGuidesTitle', dialog.cards.length)}
      line={t('orlumoLibrary.deleteGuidesLine')}
      keep={t('orlumoLibrary.keepThem')}
      go={t('orlumoLibrary.deletePermanently')}
      busy={busy}
      closing={closing}
      onGo={() => busyWith(library, dialog, () => library.deleteSeveral(dialog.cards))}
    />
  );
}

export function DeleteCollectionDialog({ library, dialog, busy, closing }) {
  const { t } = useWords();
  const { library: where, name } = dialog;
  const remove = () => {
    const wasPlace = samePlace(library.get().place, collectionPlace(where, name));
    return busyWith(
      library,
      dialog,
      () => library.ask('delete_collection', { library: where, name }),
      (a) => {
        if (a && 'refused' in a) library.showProblem(plain(t('orlumoLibrary.collectionNotDeleted')));
        else if (a && wasPlace && samePlace(library.get().place, collectionPlace(where, name))) library.choose(libraryPlace(where));
      },
    );
  };
  return (
    <DeleteSheet
      library={library}
      label={t('orlumoLibrary.deleteCollection')}
      icon="folder"
      title={t('orlumoLibrary.deleteCollectionTitle', { name })}
      line={t('orlumoLibrary.deleteCollectionLine')}
      keep={t('orlumoLibrary.keepIt')}
      go={t('orlumoLibrary.deleteCollection')}
      busy={busy}
      closing={closing}
      onGo={remove}
    />
  );
}

// The guides are moved into the name; the collection exists because a guide holds it.
export function NewCollectionDialog({ library, dialog, closing }) {
  const { t } = useWords();
  const [text, setText] = useState('');
  const name = cleanName(text);
  const create = () => {
    if (!name || library.get().dialog !== dialog) return;
    library.closeDialog();
    if (dialog.cards.length === 1) library.moveGuide(dialog.cards[0], name);
    else library.moveSeveral(dialog.cards, name);
  };
  return (
    <Sheet
      label={t('orlumoLibrary.newCollection')}
      icon={<Icon name="collection" />}
      closing={closing}
      title={t('orlumoLibrary.newCollection')}
      line={dialog.cards.length === 1 ? t('orlumoLibrary.newCollectionLine') : t('orlumoLibrary.newCollectionGuidesLine')}
      actions={
        <>
          <Button onClick={() => library.closeDialog()}>{t('common.cancel')}</Button>
          <Button kind="primary" disabled={!name} onClick={create}>
            {t('orlumoLibrary.create')}
          </Button>
        </>
      }
    >
      <input
        data-autofocus
        type="text"
        class="qx-text-field qx-sheet-field"
        value={text}
        aria-label={t('orlumoLibrary.collectionName')}
        placeholder={t('orlumoLibrary.collectionName')}
        maxLength={COLLECTION_NAME_MAX}
        spellcheck={false}
        onInput={(event) => setText(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
          event.preventDefault();
          create();
        }}
      />
    </Sheet>
  );
}

// The export of several guides as one file, done.
export function ExportedDialog({ library, dialog, closing }) {
  const words = useWords();
  const { t, tn } = words;
  return (
    <Sheet
      label={tn('orlumoLibrary.exportedGuides', dialog.count)}
      icon={<Icon name="done" />}
      closing={closing}
      title={tn('orlumoLibrary.exportedGuides', dialog.count)}
      line={doneLine(words, dialog.file, null)}
      actions={
        <>
          <Button onClick={() => void library.ask('reveal_export')}>{t('orlumoExport.showInFileManager')}</Button>
          <Button kind="primary" onClick={() => library.closeDialog()}>
            {t('common.done')}
          </Button>
        </>
      }
    >
      <Progress value={100} />
    </Sheet>
  );
}
