// Run card views as "run_card" answers them, every key present.
export function view(over = {}) {
  return {
    phase: 'showing',
    guide: 'Send an order',
    step: 2,
    steps: 5,
    title: 'Click Save draft',
    description: 'Saves the order in Orders.',
    app: 'Orders',
    typing: false,
    back: true,
    paused: false,
    shot: null,
    problem: null,
    target: { x: 400, y: 100, width: 100, height: 30 },
    menu: null,
    area: { width: 1000, height: 800, top: 0, bottom: 0, left: 0, right: 0 },
    already: false,
    appIcon: null,
    lookAlikes: [],
    picking: false,
    shotRect: null,
    shotClick: null,
    reveal: null,
    keys: [],
    keysHeld: [],
    keysDone: false,
    ...over,
  };
}

// The card a start shows, and the final cards.
export const loading = (over = {}) =>
  view({ phase: 'loading', step: null, steps: 0, title: null, description: null, app: null, back: false, target: null, ...over });
export const done = (over = {}) =>
  view({ phase: 'done', step: null, title: null, description: null, app: null, back: false, target: null, ...over });
export const problem = (over = {}) =>
  view({ phase: 'problem', step: null, steps: 0, title: null, description: null, app: null, back: false, target: null,
    problem: 'notFound', ...over });
