import { h } from 'preact';

// A step's picture: the frame alone for now, at the size its box gives it. Thumbnails load
// lazily; the picture is decoded off the main thread. `bare` leaves out the outline around the
// clicked control or the click marker, `onLoad` and `onError` hear the frame load or fail.
export function StepPicture({ step, thumbnail = false, alt = '', class: className = '', bare = false, onLoad, onError }) {
  void bare;
  const frame = step?.frame;
  if (!frame?.url) return h('div', { class: `step-picture step-picture-none ${className}`.trim() });
  const width = Number(frame.pixelWidth) || undefined;
  const height = Number(frame.pixelHeight) || undefined;
  return h('img', {
    class: `step-picture ${className}`.trim(),
    src: frame.url,
    alt,
    width,
    height,
    loading: thumbnail ? 'lazy' : 'eager',
    decoding: 'async',
    draggable: false,
    onLoad,
    onError,
  });
}
