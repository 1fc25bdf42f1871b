// The presented guide as slides: each shown step, then its text steps, each keyed by its seq; the
// app in effect on each slide; and the words that say where the viewer is.
import { appsOfGuide } from '../shared/step-apps.js';

export function slidesOf(guide) {
  const slides = [];
  for (const step of Array.isArray(guide?.steps) ? guide.steps : []) {
    slides.push({ kind: 'step', key: step.seq, step });
    for (const text of Array.isArray(step.after) ? step.after : []) slides.push({ kind: 'text', key: text.seq, text, step });
  }
  return slides;
}

// The view's apps are named per step seq; text slides have none of their own.
export function appTimeline(slides, apps) {
  const bySeq = new Map();
  for (const app of Array.isArray(apps) ? apps : []) if (!bySeq.has(app.seq)) bySeq.set(app.seq, app);
  return appsOfGuide(
    slides.map((slide) => ({ id: slide.key, slide })),
    ({ slide }) => {
      const app = slide.kind === 'step' ? bySeq.get(slide.step.seq) : undefined;
      return app ? { kind: 'app', key: app.key, name: app.name, icon: app.icon ?? null, named: true } : null;
    },
  );
}

// The frame a slide shows: its step's; the cover and the end screen show the first step's.
export function frameOfSlide(slides, at) {
  const slide = slides[at] ?? slides[0];
  return slide?.step?.frame ?? null;
}

export function stepsCountText(words, count) {
  return count === 0 ? words.t('recording.noStepsYet') : words.tn('common.steps', count);
}

export const stepCount = (words, number, total) => words.t('orlumoViewer.stepCount', { number, total });

export function positionLabel(words, at, n) {
  if (n === 0 || at < 0) return stepsCountText(words, n);
  if (at >= n) return stepCount(words, n, n);
  return stepCount(words, at + 1, n);
}

export const shownTitle = (step) => (step?.nameOverride != null && step.nameOverride !== '' ? step.nameOverride : step?.title ?? '');

export function shownDescription(step) {
  const text = step?.descriptionOverride != null ? step.descriptionOverride : step?.description;
  return typeof text === 'string' && text !== '' ? text : null;
}

export const calloutLegend = (step) =>
  (Array.isArray(step?.annotations) ? step.annotations : [])
    .filter((a) => a?.type === 'callout' && typeof a.label === 'string' && a.label.trim() !== '')
    .map((a) => ({ number: a.number, label: a.label }));
