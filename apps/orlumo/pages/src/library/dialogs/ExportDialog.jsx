// The export dialog of one guide: the format and its options over the guide's previews, then the
// file being made, then the saved file.
import { useRef } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { useStore } from '../../shared/use-store.js';
import { Progress, Sheet } from '../../shared/sheet.jsx';
import { Button, Check, Notice, Select } from '../../shared/form.jsx';
import { stepsWords } from '../model.js';
import { ANIMATED_SIZES, FORMATS, LOGO_TYPES, STEP_TIMES, doneLine, formatLabel, isAnimated, lengthNote, outputSize } from '../export/formats.js';
import { Icon } from '../Icons.jsx';
import { createExportDialog } from './export-dialog.js';
import { useDialogWork } from './use-dialog-work.js';

function FormatList({ value, onChange }) {
  const words = useWords();
  const { t } = words;
  return (
    <div class="qx-formats" role="radiogroup" aria-label={t('orlumoExport.format')}>
      {FORMATS.map((f) => (
        <label key={f.id} class={`qx-format ${value === f.id ? 'qx-format-chosen' : ''}`} data-format={f.id}>
          <input type="radio" name="qx-export-format" value={f.id} checked={value === f.id} onChange={() => onChange(f.id)} />
          <span class="qx-format-text">
            <span class="qx-format-label">{formatLabel(words, f)}</span>
            <span class="qx-format-line">{t(f.lineKey)}</span>
          </span>
        </label>
      ))}
    </div>
  );
}

// The first pictured step as a slide of the chosen shape.
function SlidePreview({ preview, wide }) {
  return (
    <div class={`qx-slide-preview ${wide ? 'qx-slide-wide' : 'qx-slide-standard'}`} aria-hidden="true">
      {preview && (
        <>
          <span class="qx-slide-head">
            <span class="qx-slide-number">{preview.number}</span>
            <span class="qx-slide-title">{preview.title}</span>
          </span>
          <img class="qx-slide-picture" src={preview.url} alt="" />
        </>
      )}
    </div>
  );
}

function PlayPreview({ preview, titles, aspect }) {
  return (
    <div class="qx-play-preview" style={{ aspectRatio: String(aspect) }} aria-hidden="true">
      {preview && <img class="qx-play-picture" src={preview.url} alt="" />}
      {preview && titles && <span class="qx-play-title">{preview.title}</span>}
    </div>
  );
}

function LogoRow({ logo, onPick, onRemove }) {
  const { t } = useWords();
  const picker = useRef(null);
  return (
    <div class="qx-logo-row">
      <span class="qx-logo-text">
        <span class="qx-select-label">{t('orlumoExport.logo')}</span>
        <span class="qx-check-line qx-logo-name">{logo ? logo.name : t('orlumoExport.logoLine')}</span>
      </span>
      {logo ? (
        <Button small onClick={onRemove}>
          {t('common.remove')}
        </Button>
      ) : (
        <Button small onClick={() => picker.current?.click()}>
          {t('orlumoExport.chooseLogo')}
        </Button>
      )}
      <input
        ref={picker}
        type="file"
        class="qx-logo-picker"
        accept={LOGO_TYPES.join(',')}
        hidden
        onChange={(event) => {
          const input = event.currentTarget;
          const file = input.files?.[0];
          // Emptied, so the same file can be picked again.
          input.value = '';
          if (file) onPick(file);
        }}
      />
    </div>
  );
}

function Options({ dialog, d }) {
  const words = useWords();
  const { t, tn } = words;
  const c = d.choices;
  const set = (key) => (value) => dialog.setChoice(key, value);
  const marks = <Check checked={c.marks} label={t('orlumoExport.marks')} hint={t('orlumoExport.marksHint')} onChange={set('marks')} />;
  const zoom = <Check checked={c.zoom} label={t('orlumoExport.zoom')} hint={t('orlumoExport.zoomHint')} onChange={set('zoom')} />;
  // A select of one choice: rows of [value, word key or fixed label].
  const choice = (key, labelKey, rows, hintKey) => (
    <Select
      label={t(labelKey)}
      hint={hintKey ? t(hintKey) : undefined}
      value={c[key]}
      options={rows.map(([value, word]) => ({ value, label: word.startsWith('orlumoExport.') ? t(word) : word }))}
      onChange={set(key)}
    />
  );
  const pageSize = choice('pageSize', 'orlumoExport.pageSize', [
    ['a4', 'A4'],
    ['letter', 'orlumoExport.letter'],
  ]);
  const aspect = d.source?.aspect ?? 16 / 10;
  switch (d.format) {
    case 'pdf':
      return (
        <>
          <div class="qx-option-row">
            {pageSize}
            {choice('layout', 'orlumoExport.layout', [
              ['perStep', 'orlumoExport.perStep'],
              ['flow', 'orlumoExport.flow'],
            ])}
            {choice(
              'quality',
              'orlumoExport.imageQuality',
              [
                ['recorded', 'orlumoExport.asRecorded'],
                ['smaller', 'orlumoExport.smaller'],
              ],
              'orlumoExport.imageQualityHint',
            )}
          </div>
          <div class="qx-option-checks">
            <Check checked={c.cover} label={t('orlumoExport.cover')} onChange={set('cover')} />
            <Check checked={c.contents} label={t('orlumoExport.contents')} onChange={set('contents')} />
            {marks}
            {zoom}
          </div>
          <LogoRow logo={c.logo} onPick={(file) => dialog.pickLogo(file)} onRemove={() => dialog.setChoice('logo', null)} />
        </>
      );
    case 'word':
      return (
        <>
          <div class="qx-option-row">{pageSize}</div>
          <div class="qx-option-checks">
            {marks}
            {zoom}
          </div>
        </>
      );
    case 'powerPoint':
      return (
        <>
          <SlidePreview preview={d.source?.preview} wide={c.slideSize === 'wide'} />
          <div class="qx-option-row">
            {choice('slideSize', 'orlumoExport.slideSize', [
              ['wide', 'orlumoExport.wide'],
              ['standard', 'orlumoExport.standard'],
            ])}
            {choice(
              'descriptionIn',
              'orlumoExport.description',
              [
                ['notes', 'orlumoExport.inNotes'],
                ['slide', 'orlumoExport.onSlide'],
              ],
              'orlumoExport.descriptionHint',
            )}
          </div>
          <div class="qx-option-checks">
            <Check checked={c.titleSlide} label={t('orlumoExport.titleSlide')} onChange={set('titleSlide')} />
            {marks}
          </div>
          <p class="qx-sheet-note">{t('orlumoExport.slidesLine')}</p>
        </>
      );
    case 'markdown':
      return (
        <>
          <div class="qx-option-checks">{marks}</div>
          <p class="qx-sheet-note">{t('orlumoExport.markdownLine')}</p>
        </>
      );
    case 'webPage':
      return <div class="qx-option-checks">{marks}</div>;
    case 'gif':
    case 'video': {
      const sizeKey = d.format === 'gif' ? 'gifSize' : 'videoSize';
      const pictures = d.source ? d.source.shots : d.steps;
      return (
        <>
          <PlayPreview preview={d.source?.preview} titles={c.titles} aspect={aspect} />
          <div class="qx-option-row">
            <Select
              label={t('orlumoExport.timePerStep')}
              value={String(c.stepMs)}
              options={STEP_TIMES.map((ms) => ({ value: String(ms), label: tn('orlumoExport.seconds', ms / 1000) }))}
              onChange={(value) => dialog.setChoice('stepMs', Number(value))}
            />
            <Select
              label={t('orlumoExport.size')}
              value={String(c[sizeKey])}
              options={ANIMATED_SIZES[d.format].map((size) => ({ value: String(size), label: outputSize(aspect, size) }))}
              onChange={(value) => dialog.setChoice(sizeKey, Number(value))}
            />
          </div>
          <div class="qx-option-checks">
            <Check checked={c.playZoom} label={t('orlumoExport.zoom')} hint={t('orlumoExport.playZoomHint')} onChange={set('playZoom')} />
            <Check checked={c.titles} label={t('orlumoExport.titles')} hint={t('orlumoExport.titlesHint')} onChange={set('titles')} />
          </div>
          <p class="qx-sheet-note">{lengthNote(words, { format: d.format, pictures, stepMs: c.stepMs })}</p>
        </>
      );
    }
    default:
      return <p class="qx-sheet-note">{t('orlumoExport.orlumoFileLine')}</p>;
  }
}

export function ExportDialog({ library, target, closing }) {
  const words = useWords();
  const { t } = words;
  // Going away while making stops the export at once.
  const dialog = useDialogWork(library, () => createExportDialog({ page: library, words, target }), closing);
  const d = { ...useStore(dialog), steps: target.steps };
  const title = String(target.title ?? '');
  const icon = <Icon name="export" />;

  if (d.phase.kind === 'making') {
    const percent = Math.round(Math.max(0, Math.min(1, Number(d.phase.done) || 0)) * 100);
    const heading = t('orlumoExport.exportingTitle', { title });
    return (
      <Sheet
        wide
        label={heading}
        icon={icon}
        closing={closing}
        title={heading}
        line={`${d.phase.name}, ${percent}%`}
        class="qx-export"
        actions={<Button onClick={() => dialog.cancel()}>{t('common.cancel')}</Button>}
      >
        <Progress value={percent} label={heading} />
      </Sheet>
    );
  }

  if (d.phase.kind === 'done') {
    const heading = t('orlumoExport.exportedTitle', { title });
    return (
      <Sheet
        wide
        label={heading}
        icon={<Icon name="done" />}
        closing={closing}
        title={heading}
        line={doneLine(words, d.phase.saved, d.phase.detail)}
        class="qx-export"
        actions={
          <>
            <Button onClick={() => dialog.reveal()}>{t('orlumoExport.showInFileManager')}</Button>
            <Button kind="primary" onClick={() => dialog.close()}>
              {t('common.done')}
            </Button>
          </>
        }
      >
        <Progress value={100} label={heading} />
      </Sheet>
    );
  }

  const heading = t('orlumoExport.exportTitle', { title });
  const ready = d.format === 'pqz' || !!d.source;
  return (
    <Sheet
      wide
      label={heading}
      icon={icon}
      closing={closing}
      title={heading}
      line={stepsWords(words, target.steps)}
      class="qx-export"
      actions={
        <>
          <Button onClick={() => dialog.close()}>{t('common.cancel')}</Button>
          <Button kind="primary" disabled={!ready || d.asking} onClick={() => dialog.start()}>
            {t('orlumoExport.export')}
          </Button>
        </>
      }
    >
      {d.error && <Notice>{d.error}</Notice>}
      <div class="qx-export-form">
        <FormatList value={d.format} onChange={(format) => dialog.setFormat(format)} />
        <div class={`qx-export-options ${isAnimated(d.format) ? 'qx-export-animated' : ''}`} data-options={d.format}>
          <Options dialog={dialog} d={d} />
        </div>
      </div>
    </Sheet>
  );
}
