// The page's dialog slots drawn as sheets: the one slot of the confirmations, the import review
// and the export result, and the slots of the export and translate dialogs. Each stays drawn
// while it closes; a new dialog in a slot is drawn afresh.
import './dialogs.css';
import { useSheet } from '../../shared/sheet.jsx';
import { DeleteCollectionDialog, DeleteDialog, DeleteSeveralDialog, ExportedDialog, NewCollectionDialog } from './Confirmations.jsx';
import { ImportDialog } from './ImportDialog.jsx';
import { TranslateDialog } from './TranslateDialog.jsx';
import { ExportDialog } from './ExportDialog.jsx';

const SLOT = {
  delete: DeleteDialog,
  deleteSeveral: DeleteSeveralDialog,
  deleteCollection: DeleteCollectionDialog,
  newCollection: NewCollectionDialog,
  import: ImportDialog,
  exported: ExportedDialog,
};

const ids = new WeakMap();
let next = 0;
const keyOf = (value) => {
  if (!ids.has(value)) ids.set(value, ++next);
  return ids.get(value);
};

export function Dialogs({ library, s }) {
  const [dialog, dialogClosing] = useSheet(s.dialog);
  const [exported, exportClosing] = useSheet(s.exportTarget);
  const [one, oneClosing] = useSheet(s.translateTarget);
  const [several, severalClosing] = useSheet(s.translateTargets);
  const Slot = dialog ? SLOT[dialog.kind] : null;
  return (
    <>
      {Slot && <Slot key={keyOf(dialog)} library={library} dialog={dialog} s={s} busy={s.busy} closing={dialogClosing} />}
      {exported && <ExportDialog key={keyOf(exported)} library={library} target={exported} closing={exportClosing} />}
      {one && <TranslateDialog key={keyOf(one)} library={library} targets={[one]} several={false} closing={oneClosing} />}
      {several && <TranslateDialog key={keyOf(several)} library={library} targets={several} several closing={severalClosing} />}
    </>
  );
}
