// The run card page's state: the view it shows, where the card, the halo and the dock stand
// and where they are going, and the last hit-area report sent. No DOM: the page measures and
// draws, this decides.
import { grow, sized } from './geometry.js';
import { COMPLETION, CARD, HALO, completionPlace, placeCard } from './placement.js';
import { CARD_KEYS, HALO_KEYS, glide, glideShare, jumps } from './glide.js';
import { DOCK, dockRect, dockSide } from './dock-side.js';
import { hitReport, reportText } from './hit-report.js';
import { contentKey } from './content.js';

// Phases whose halo keeps its place while the target is away.
const HELD = new Set(['looking', 'showing', 'waiting']);
const MARKED = new Set(['looking', 'notFound']);

export class RunCardState {
  view = null;
  key = '';
  // The completion card, once per run: { shownAt } until another view replaces it.
  completion = null;
  minimized = false;
  unplaceable = false;
  cardSize = { ...CARD };
  cardAt = null; // where the card is drawn (animated)
  cardGoal = null; // where it was last placed
  placed = null; // { step, y }: the gaps placed this step's card there, no target since
  dockShown = false;
  dockSide = 'bottom';
  dockSwaps = 0; // counts side changes, for the page's short fade
  dockSize = { ...DOCK };
  sideAtOnce = false;
  haloShown = false;
  haloAt = null;
  haloGoal = null;
  haloFrom = null; // the halo's goal at the last frame
  veil = null; // the halo's rectangle while the veil is on
  markers = [];
  lightbox = false;
  lastReport = null;
  lastFrame = null;
  answered = false; // a view (or none) came: reports may go out

  // Everything put away.
  reset() {
    this.view = null;
    this.key = '';
    this.completion = null;
    this.minimized = false;
    this.unplaceable = false;
    this.cardAt = null;
    this.cardGoal = null;
    this.placed = null;
    this.dockShown = false;
    this.haloShown = false;
    this.haloAt = null;
    this.haloGoal = null;
    this.haloFrom = null;
    this.veil = null;
    this.markers = [];
    this.lightbox = false;
    this.lastFrame = null;
  }

  // A view from "run_card" (or null). Answers whether the card was built anew.
  show(view, now = 0) {
    this.answered = true;
    if (!view) {
      this.reset();
      return true;
    }
    if (view.phase === 'loading') this.lastReport = null;
    if (view.phase === 'done') {
      if (this.completion) return false;
      this.view = view;
      this.key = contentKey(view);
      this.completion = { shownAt: now };
      this.haloShown = false;
      this.veil = null;
      this.dockShown = false;
      this.lightbox = false;
      this.markers = [];
      return true;
    }
    if (!this.view || this.completion) {
      this.sideAtOnce = true;
      this.minimized = false;
    }
    this.completion = null;
    // A new run, or a problem card, which has no minimize button and no dock to bring it back.
    if (view.phase === 'loading' || view.phase === 'problem') this.minimized = false;
    this.dockShown = view.phase !== 'problem';
    if (!view.shot) this.lightbox = false;
    this.markers = MARKED.has(view.phase) ? [...(view.lookAlikes ?? [])] : [];
    const target = view.phase === 'problem' ? null : sized(view.target);
    if (target) {
      this.haloShown = true;
      this.haloGoal = grow(target, HALO);
    } else {
      this.haloShown = false;
      this.veil = null;
      if (!HELD.has(view.phase)) {
        this.haloAt = null;
        this.haloGoal = null;
        this.haloFrom = null;
      }
    }
    if (view.step !== this.view?.step) this.placed = null;
    const key = contentKey(view);
    const rebuilt = key !== this.key;
    this.key = key;
    this.view = view;
    return rebuilt;
  }

  // The card holds something: a step, or a problem.
  get hasCard() {
    const v = this.view;
    return Boolean(v) && !this.completion && (v.phase === 'problem' || (v.step != null && v.phase !== 'loading'));
  }

  get cardShown() {
    return this.completion ? true : this.hasCard && !this.minimized && !this.unplaceable && this.cardAt != null;
  }

  // The dock's rectangle while it shows.
  dockAt(page) {
    return this.dockShown ? dockRect(page, this.dockSize, this.dockSide) : null;
  }

  // The card's box as drawn, while it shows.
  cardBox() {
    if (!this.cardShown) return null;
    const size = this.completion ? COMPLETION : this.cardSize;
    return { x: this.cardAt.x, y: this.cardAt.y, width: size.width, height: size.height };
  }

  // Sizes the page measured; answers whether one changed. Nothing measured (0) keeps the last.
  measured({ card, dock }) {
    let changed = false;
    for (const [name, size] of [['cardSize', card], ['dockSize', dock]]) {
      if (!size || !(size.width > 0) || !(size.height > 0)) continue;
      if (size.width === this[name].width && size.height === this[name].height) continue;
      this[name] = { width: size.width, height: size.height };
      changed = true;
    }
    return changed;
  }

  // One animation frame at `now` (ms). Answers whether anything is still moving.
  frame(now, page, reducedMotion = false) {
    const first = this.lastFrame == null;
    const share = reducedMotion ? 1 : glideShare(now - (this.lastFrame ?? now), first);
    this.lastFrame = now;
    const view = this.view;
    if (!view) return false;

    if (this.completion) {
      this.cardAt = this.cardGoal = completionPlace(page);
      return false;
    }

    // The dock's side, before the card avoids it.
    if (this.dockShown) {
      const side = dockSide(page, this.dockSize, [this.haloShown ? this.haloGoal : null, view.menu]);
      if (side !== this.dockSide) {
        this.dockSide = side;
        if (!this.sideAtOnce) this.dockSwaps += 1;
      }
    }
    this.sideAtOnce = false;

    let cardArrived = true;
    if (this.hasCard && !this.minimized) {
      const target = sized(view.target);
      const goal = placeCard({
        page,
        card: this.cardSize,
        phase: view.phase,
        target: view.phase === 'problem' ? null : target,
        menu: view.menu,
        dock: this.dockAt(page),
        position: this.cardGoal,
        remembered: this.placed?.step === view.step ? this.placed.y : null,
      });
      if (!goal) {
        this.unplaceable = true;
      } else {
        const at = { x: goal.x, y: goal.y };
        // Back from nowhere, the card shows at once where it now stands.
        if (this.unplaceable || !this.cardAt) this.cardAt = at;
        this.unplaceable = false;
        this.cardGoal = at;
        if (target) this.placed = null;
        else if (goal.gaps) this.placed = { step: view.step, y: at.y };
        const moved = glide(this.cardAt, at, share, CARD_KEYS);
        this.cardAt = { x: moved.at.x, y: moved.at.y };
        cardArrived = moved.arrived;
      }
    } else if (!this.hasCard) {
      this.unplaceable = false;
    }

    let haloArrived = true;
    if (this.haloShown) {
      if (!this.haloAt || jumps(this.haloFrom, this.haloGoal, page)) this.haloAt = { ...this.haloGoal };
      this.haloFrom = { ...this.haloGoal };
      const moved = glide(this.haloAt, this.haloGoal, share, HALO_KEYS);
      this.haloAt = moved.at;
      haloArrived = moved.arrived;
      this.veil = haloArrived && cardArrived ? { ...this.haloAt } : null;
    } else {
      this.veil = null;
    }
    return !(cardArrived && haloArrived);
  }

  // The hit-area report when it differs from the last one sent, else null.
  report(page) {
    const report = hitReport({ page, card: this.cardBox(), dock: this.dockAt(page), lightbox: this.lightbox });
    const text = reportText(report);
    if (text === this.lastReport) return null;
    this.lastReport = text;
    return report;
  }
}
