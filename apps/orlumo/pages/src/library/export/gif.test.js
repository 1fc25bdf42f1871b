import { describe, expect, it } from 'vitest';
import { renderGif } from './gif.js';

const images = () => {
  const seen = { closed: 0 };
  return { seen, bitmaps: [], hold: async () => {}, closeAll: () => { seen.closed += 1; } };
};
const model = (steps) => ({ steps, appearance: { zoomEnabled: true } });

describe('renderGif without a canvas to paint on', () => {
  const cases = [
    // jsdom's canvas gives no 2D context.
    { meaning: 'no 2D context', steps: [{ screenshotUrl: 'blob:a', title: 'A' }], message: '2D canvas context is unavailable' },
    { meaning: 'no pictured step', steps: [{ screenshotUrl: null, title: 'Note' }], message: 'Guide has no frames to export' },
  ];
  it.each(cases)('fails for $meaning and lets its pictures go', async ({ steps, message }) => {
    const loader = images();
    const job = renderGif(model(steps), loader, {});
    await expect(job.promise).rejects.toThrow(message);
    expect(loader.seen.closed).toBe(1);
  });
});
