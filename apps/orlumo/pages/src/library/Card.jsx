import { useWords } from '@travoline/recorder-ui/words-context';
import { STANDING_WORDS, cardName, cardTitle, metaLine, standingOf, translationBadge } from './model.js';
import { Icon } from './Icons.jsx';
import { InlineField } from '../shared/inline-field.jsx';

export function Standing({ standing }) {
  const { t } = useWords();
  if (!standing) return null;
  return (
    <span class={`qx-standing qx-standing-${standing}`}>
      <Icon name={standing === 'waiting' ? 'waiting' : 'local'} />
      <span>{t(STANDING_WORDS[standing])}</span>
    </span>
  );
}

export function Card({ library, card, cardKey, s, selected, selecting, now }) {
  const words = useWords();
  const { t } = words;
  const readable = !card.unreadable;
  const renaming = s.renaming === cardKey;
  const badge = translationBadge(words, card);
  const hit = s.hits?.[cardKey];
  const standing = standingOf(card, s.server);
  const menuOpen = s.menu?.key === cardKey;

  const keys = (event) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === ' ') {
      event.preventDefault();
      library.click(cardKey, event);
    } else if (event.key === 'Enter' && readable) {
      event.preventDefault();
      library.view(cardKey);
    }
  };
  return (
    <div
      class={`qx-card ${selected ? 'qx-selected' : ''} ${selecting ? 'qx-picking' : ''} ${card.unreadable ? 'qx-unreadable' : ''}`}
      data-flip={cardKey}
      data-key={cardKey}
      role="option"
      aria-selected={selected ? 'true' : 'false'}
      aria-label={cardTitle(words, card)}
      tabIndex={0}
      onClick={(event) => library.click(cardKey, event)}
      onDblClick={() => readable && library.view(cardKey)}
      onContextMenu={(event) => {
        event.preventDefault();
        if (renaming) return;
        library.openMenu(cardKey, { anchor: { left: event.clientX, right: event.clientX, top: event.clientY, bottom: event.clientY } });
      }}
      onKeyDown={keys}
    >
      <div class="qx-cover">
        {card.cover ? <img src={card.cover} alt="" draggable={false} /> : <span class="qx-cover-none" />}
        {badge && (
          <span class="qx-badge" title={badge.tooltip}>
            {badge.label}
          </span>
        )}
        {readable && (
          <button
            type="button"
            class="qx-view"
            tabIndex={-1}
            onClick={(event) => {
              event.stopPropagation();
              library.view(cardKey);
            }}
            onDblClick={(event) => event.stopPropagation()}
          >
            {t('orlumoLibrary.view')}
          </button>
        )}
        <span class="qx-pick" aria-hidden="true">
          {selected && <Icon name="check" />}
        </span>
      </div>
      <div class="qx-card-text">
        {renaming ? (
          <InlineField
            value={card.title}
            label={t('orlumoLibrary.guideTitle')}
            class="qx-rename"
            onCommit={(text) => library.commitRename(text)}
            onCancel={() => library.cancelRename()}
          />
        ) : (
          <p class="qx-card-title" title={cardTitle(words, card)}>
            {cardTitle(words, card)}
          </p>
        )}
        {readable && <p class="qx-meta">{metaLine(words, card, hit, now)}</p>}
        {standing && <Standing standing={standing} />}
      </div>
      {!renaming && (
        <button
          type="button"
          class="qx-more"
          aria-label={t('orlumoLibrary.actionsFor', { title: card.unreadable ? cardName(words, card) : card.title })}
          aria-haspopup="menu"
          aria-expanded={menuOpen ? 'true' : 'false'}
          onClick={(event) => {
            event.stopPropagation();
            const r = event.currentTarget.getBoundingClientRect();
            library.openMenu(cardKey, { anchor: { left: r.left, right: r.right, top: r.top, bottom: r.bottom }, button: true });
          }}
          onDblClick={(event) => event.stopPropagation()}
        >
          <Icon name="more" />
        </button>
      )}
    </div>
  );
}
