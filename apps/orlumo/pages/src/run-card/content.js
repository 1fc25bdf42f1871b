// What the card says in each phase, in the page's words, and the key that tells when it must be
// built again.

export const PROBLEM_WORDS = {
  notConnected: 'panels.problemNotConnected',
  keyRefused: 'panels.problemKeyRefused',
  notFound: 'panels.problemNotFound',
  notRunnable: 'panels.problemNotRunnable',
  recordedElsewhere: 'panels.problemElsewhere',
  unreachable: 'panels.problemUnreachable',
  unreadable: 'panels.problemUnreadable',
};

const SKIPPING = new Set(['notFound', 'closed', 'away', 'absent']);

// The word of the dock's next button, which the card's words name too.
export const nextKey = (view) => (view && SKIPPING.has(view.phase) ? 'panels.skip' : 'panels.next');

// Rebuilt only when one of these changed.
export function contentKey(view) {
  if (!view) return '';
  return JSON.stringify([
    view.phase, view.step, view.typing, view.already, view.shot, view.title, view.description, view.app,
    view.appIcon, view.problem, view.picking, (view.lookAlikes ?? []).length > 0, view.reveal,
  ]);
}

// The card's head line.
export function eyebrowOf(view, t) {
  if (view.phase === 'problem') return view.guide;
  if (view.step == null) return '';
  const stepOf = t('panels.stepOf', { step: view.step, steps: view.steps });
  return view.paused ? t('panels.pausedStepOf', { stepOf }) : stepOf;
}

// The card's content: { kind: 'step' | 'problem', title, note, action, shot, next }, or null
// when the view has nothing to show on it. A note is { text, info, more } (an info note shows
// quoted names in bold, a plain one the app's icon; `more` is its (i) text); an action is
// { text, press, more }.
export function contentOf(view, t) {
  if (!view) return null;
  if (view.phase === 'problem') {
    const word = PROBLEM_WORDS[view.problem] ?? PROBLEM_WORDS.unreachable;
    return { kind: 'problem', title: t(word), note: null, action: { text: t('common.close'), press: 'close' }, shot: false };
  }
  if (view.step == null || view.phase === 'done' || view.phase === 'loading') return null;
  const next = t(nextKey(view));
  const skip = t('panels.skip');
  const app = view.app ?? '';
  const lookAlikes = (view.lookAlikes ?? []).length > 0;
  const plain = (key, values, more = null) => ({ text: t(key, values), info: false, more });
  const info = (key, values) => ({ text: t(key, values), info: true, more: null });
  let note = null;
  let action = null;
  let shot = false;
  switch (view.phase) {
    case 'looking':
      note = plain(lookAlikes ? 'panels.lookAlikes' : 'panels.looking');
      break;
    case 'notFound':
      if (view.picking) {
        note = info('panels.picking');
        action = { text: t('common.cancel'), press: 'pick', more: null };
      } else {
        note = lookAlikes ? plain('panels.lookAlikes') : plain('panels.notFound', {}, t('panels.notFoundInfo', { skip }));
        if (!view.typing) action = { text: t('panels.pick'), press: 'pick', more: t('panels.pickInfo', { skip }) };
        shot = true;
      }
      break;
    case 'closed':
      note = plain('panels.appClosed', { app });
      action = { text: t('panels.openApp', { app }), press: 'open', more: null };
      break;
    case 'away':
      note = plain('panels.appAway', { app });
      action = { text: t('panels.switchTo', { app }), press: 'open', more: null };
      break;
    case 'absent':
      note = plain('panels.appAbsent', { app });
      break;
    case 'told':
      if ((view.keys ?? []).length > 0) note = info('panels.toldKeys', { next });
      else note = info(view.shot ? 'panels.told' : 'panels.toldNoShot', { next });
      action = { text: t('panels.next'), press: 'next', more: null };
      shot = true;
      break;
    case 'showing':
    case 'waiting':
      if (view.phase === 'showing' && view.reveal != null)
        note = view.reveal ? info('panels.revealNamed', { name: view.reveal }) : info('panels.reveal');
      else if (view.typing) note = info('panels.typeInstruction', { next });
      else if (view.already) {
        note = info('panels.already', { next });
        action = { text: t('panels.next'), press: 'next', more: null };
      }
      break;
    default:
      break;
  }
  return { kind: 'step', title: view.title ?? '', note, action, shot: shot && Boolean(view.shot), next };
}
