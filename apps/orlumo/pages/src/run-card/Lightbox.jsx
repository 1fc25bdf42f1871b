// The step's screenshot enlarged over the whole page.
import { useRef } from 'preact/hooks';
import { ShotPicture } from './parts.jsx';

export function Lightbox({ view, t, onClose }) {
  const frame = useRef(null);
  const outside = (e) => {
    if (!frame.current?.contains(e.target)) onClose();
  };
  return (
    <div class="lightbox" role="dialog" aria-modal="true" aria-label={t('panels.shotCaption')} onClick={outside}>
      <figure class="lightbox-frame" ref={frame}>
        <ShotPicture src={view.shot} rect={view.shotRect} click={view.shotClick} />
        <figcaption class="lightbox-caption">{t('panels.shotCaption')}</figcaption>
      </figure>
      <button type="button" class="lightbox-close" onClick={onClose}>
        {t('panels.closeShot')}
      </button>
      <p class="lightbox-hint">{t('panels.shotHint')}</p>
    </div>
  );
}
