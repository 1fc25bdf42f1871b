import { useWords } from '@travoline/recorder-ui/words-context';
import { libraryName } from '../shared/library-names.js';
import { ReachDot } from '../shared/reach.jsx';
import { ALL, SIDEBAR_FIELD_MAX, collectionPlace, collectionsOf, libraryPlace, onShow, samePlace } from './model.js';
import { Icon, LibraryIcon } from './Icons.jsx';
import { InlineField } from '../shared/inline-field.jsx';

function Row({ chosen, onClick, onContextMenu, children, class: className = '' }) {
  return (
    <li>
      <button
        type="button"
        class={`qx-side-row ${className} ${chosen ? 'qx-chosen' : ''}`}
        aria-current={chosen ? 'page' : undefined}
        onClick={onClick}
        onContextMenu={onContextMenu}
      >
        {children}
      </button>
    </li>
  );
}

function Field({ library, field, from = '' }) {
  const { t } = useWords();
  return (
    <li class="qx-side-field">
      <InlineField
        value={from}
        label={t('orlumoLibrary.collectionName')}
        placeholder={t('orlumoLibrary.collectionName')}
        maxLength={SIDEBAR_FIELD_MAX}
        onCommit={(text) => library.commitField(text)}
        onCancel={() => library.cancelField()}
        key={`${field.kind}:${field.library}:${from}`}
      />
    </li>
  );
}

function LibraryGroup({ library, s, view }) {
  const words = useWords();
  const { t } = words;
  const name = libraryName(words, view);
  const count = (s.guides ?? []).filter((c) => c.library === view.library).length;
  const collections = collectionsOf(view.library, s.libraries, s.guides, words.language);
  const field = s.field?.library === view.library ? s.field : null;
  const collectionChosen = s.place.kind === 'collection' && s.place.library === view.library;
  const open = !s.hidden[view.library] || collectionChosen || !!field;
  let dot = null;
  if (view.library === 'server' && s.server) dot = <ReachDot reach={s.server.reach} />;
  else if (view.away)
    dot = <span class="qx-dot qx-dot-warning" role="img" aria-label={t('orlumoLibrary.notConnected')} title={t('orlumoLibrary.notConnected')} />;
  return (
    <li class="qx-side-group">
      <ul>
        <Row chosen={samePlace(s.place, libraryPlace(view.library))} onClick={() => library.chooseLibrary(view.library)}>
          <LibraryIcon library={view.library} />
          <span class="qx-side-name">{name}</span>
          {dot}
          <span class="qx-side-count">{count}</span>
        </Row>
        {open &&
          collections.map((c) =>
            field?.kind === 'rename' && field.from === c ? (
              <Field key={`rename:${c}`} library={library} field={field} from={c} />
            ) : (
              <Row
                key={c}
                class="qx-side-collection"
                chosen={samePlace(s.place, collectionPlace(view.library, c))}
                onClick={() => library.chooseCollection(view.library, c)}
                onContextMenu={(event) => {
                  event.preventDefault();
                  library.openCollectionMenu(view.library, c, { x: event.clientX, y: event.clientY });
                }}
              >
                <Icon name="collection" />
                <span class="qx-side-name">{c}</span>
              </Row>
            ),
          )}
        {field?.kind === 'new' && <Field key="new" library={library} field={field} />}
      </ul>
    </li>
  );
}

export function Sidebar({ library, s }) {
  const { t } = useWords();
  const shown = onShow(s.libraries);
  return (
    <aside class="qx-sidebar">
      <nav aria-label={t('orlumoLibrary.libraries')}>
        <h2 class="qx-side-heading">{t('orlumoLibrary.libraries')}</h2>
        <ul class="qx-side-list">
          <Row chosen={samePlace(s.place, ALL)} onClick={() => library.chooseAll()}>
            <Icon name="all" />
            <span class="qx-side-name">{t('orlumoLibrary.allGuides')}</span>
            <span class="qx-side-count">{(s.guides ?? []).length}</span>
          </Row>
          {shown.map((view) => (
            <LibraryGroup key={view.library} library={library} s={s} view={view} />
          ))}
        </ul>
      </nav>
      {shown.length > 0 && (
        <button type="button" class="qx-side-new" onClick={() => library.newCollection()}>
          <Icon name="plus" />
          <span>{t('orlumoLibrary.newCollection')}</span>
        </button>
      )}
    </aside>
  );
}
