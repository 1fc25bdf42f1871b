// The picture's size on the stage: fitted inside it, or at its size in points with the click
// point scrolled to the middle.
import { frameSize } from '@travoline/recorder-ui/annotation-geometry';

// The largest size of the frame's proportions inside `stage` (never larger than the stage).
export function fittedSize(frame, stage) {
  const { width, height } = frameSize(frame);
  if (!(width > 0) || !(height > 0) || !(stage.width > 0) || !(stage.height > 0)) return { width: 0, height: 0 };
  const by = Math.min(stage.width / width, stage.height / height);
  return { width: width * by, height: height * by };
}

// Actual size: one CSS pixel per point.
export function actualSize(frame) {
  const { pointWidth, pointHeight } = frameSize(frame);
  return { width: pointWidth, height: pointHeight };
}

// The scroll that centres the click point in the visible part of the stage.
export function centringScroll(step, { scrollWidth, scrollHeight, clientWidth, clientHeight }) {
  const x = Number.isFinite(step?.clickX) ? step.clickX : 50;
  const y = Number.isFinite(step?.clickY) ? step.clickY : 50;
  return {
    left: Math.max(0, (x / 100) * scrollWidth - clientWidth / 2),
    top: Math.max(0, (y / 100) * scrollHeight - clientHeight / 2),
  };
}

// The covering boxes to draw over the old picture while the new one loads: the new frame's
// boxes the old picture does not already show.
export function boxesWhileLoading(shownBoxes, newBoxes) {
  const key = (b) => `${b.x},${b.y},${b.width},${b.height}`;
  const shown = new Set((shownBoxes ?? []).map(key));
  return (newBoxes ?? []).filter((b) => !shown.has(key(b)));
}
