// The polish's suggestions: the bar that offers them, the review list that replaces the step
// view, and the "Suggested" panel of a step's detail. Every text is set as text; the word
// differences are text nodes inside marks.
import { useWords } from '@travoline/recorder-ui/words-context';
import { nameOf, shownDescription } from '../model.js';
import { wordDiff } from './diff.js';

// `show`: 'old' (kept and removed words), 'new' (kept and added) or 'both'.
export function Diff({ before, after, show = 'both' }) {
  const pieces = wordDiff(before, after).filter(
    (p) => p.kind === 'same' || show === 'both' || (show === 'old' ? p.kind === 'removed' : p.kind === 'added'),
  );
  const out = [];
  pieces.forEach((p, i) => {
    if (i > 0) out.push(' ');
    if (p.kind === 'same') out.push(p.text);
    else if (p.kind === 'removed') out.push(<del key={i}>{p.text}</del>);
    else out.push(<ins key={i}>{p.text}</ins>);
  });
  return <>{out}</>;
}

const texts = (step, suggestion) => ({
  name: nameOf(step).text,
  description: shownDescription(step) ?? '',
  title: suggestion.title,
  suggested: suggestion.description,
});

export function SuggestionsBar({ count, onOpen }) {
  const { t, tn } = useWords();
  return (
    <div class="review-bar polish-bar" role="status">
      <span>{tn('review.suggests', count)}</span>
      <button type="button" onClick={onOpen}>
        {t('review.reviewSuggestions')}
      </button>
    </div>
  );
}

function Side({ label, x, show, described }) {
  return (
    <div class={`polish-side polish-${show}`}>
      <span class="polish-side-label">{label}</span>
      <strong class="polish-name">
        <Diff before={x.name} after={x.title} show={show} />
      </strong>
      {described && (
        <p class="polish-description">
          <Diff before={x.description} after={x.suggested} show={show} />
        </p>
      )}
    </div>
  );
}

// Accept or Keep mine for one step's suggestion.
function Choices({ seq, polish }) {
  const { t } = useWords();
  return (
    <div class="polish-actions">
      <button type="button" class="review-primary" onClick={() => polish.accept([seq])}>
        {t('review.accept')}
      </button>
      <button type="button" onClick={() => polish.keep(seq)}>
        {t('review.keepMine')}
      </button>
    </div>
  );
}

// items: [{ index, step, suggestion }] in list order.
export function SuggestionsReview({ items, polish }) {
  const { t, tn } = useWords();
  return (
    <section class="polish-review" aria-labelledby="polish-heading">
      <header class="polish-head">
        <h1 id="polish-heading">{t('review.reviewSuggestions')}</h1>
        <button type="button" onClick={polish.closeReview}>
          {t('review.backToSteps')}
        </button>
      </header>
      <p class="polish-count">{tn('review.suggests', items.length)}</p>
      <ol class="polish-list">
        {items.map(({ index, step, suggestion }) => {
          const x = texts(step, suggestion);
          const described = x.description !== '' || x.suggested !== '';
          return (
            <li key={step.seq} class="polish-item">
              <span class="review-number">{index + 1}</span>
              <div class="polish-sides">
                <Side label={t('review.now')} x={x} show="old" described={described} />
                <Side label={t('review.suggested')} x={x} show="new" described={described} />
              </div>
              <Choices seq={step.seq} polish={polish} />
            </li>
          );
        })}
      </ol>
      <footer class="polish-foot">
        <button type="button" class="review-primary" onClick={polish.acceptAll}>
          {t('review.acceptAll')}
        </button>
        <button type="button" onClick={polish.discardAll}>
          {t('review.discardAll')}
        </button>
      </footer>
    </section>
  );
}

// The chosen step's suggestion: the name's and the description's differences in one.
export function SuggestedPanel({ step, suggestion, polish }) {
  const { t } = useWords();
  const x = texts(step, suggestion);
  return (
    <div class="polish-panel" role="group" aria-label={t('review.suggested')}>
      <span class="polish-side-label">{t('review.suggested')}</span>
      <strong class="polish-name">
        <Diff before={x.name} after={x.title} />
      </strong>
      {(x.description !== '' || x.suggested !== '') && (
        <p class="polish-description">
          <Diff before={x.description} after={x.suggested} />
        </p>
      )}
      <Choices seq={step.seq} polish={polish} />
    </div>
  );
}
