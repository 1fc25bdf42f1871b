// The feedback form's rules that need no page: the edition's areas, the kinds' words, the
// attachment's size text, the refusal words and the draft sent to "send_feedback".
import contract from '../../../../../contracts/feedback.json';

export const CONTRACT = contract;
export const KINDS = Object.keys(contract.kinds);

const KIND_WORDS = { idea: 'Idea', bug: 'Bug', praise: 'Praise', other: 'Other' };
export const kindWord = (kind) => `settings.feedback${KIND_WORDS[kind]}`;
export const placeholderWord = (kind) => `settings.feedbackPlaceholder${KIND_WORDS[kind]}`;

// The edition's area keys in contract order ("orlumo" when the Help data names none).
export function areasOf(app) {
  return Object.keys(contract.areas[app] ?? contract.areas.orlumo);
}
export const areaWord = (area) => `settings.feedbackArea${area.charAt(0).toUpperCase()}${area.slice(1)}`;

const REFUSALS = {
  invalid: 'settings.feedbackInvalid',
  attachmentType: 'settings.feedbackAttachmentType',
  attachmentSize: 'settings.feedbackAttachmentSize',
  attachmentNotImage: 'settings.feedbackAttachmentNotImage',
  replyTo: 'settings.feedbackReplyToInvalid',
  tooMany: 'settings.feedbackTooMany',
  notConnected: 'settings.feedbackNotConnected',
  notSent: 'settings.feedbackNotSent',
  unavailable: 'settings.feedbackUnavailable',
};
// A code the page does not know reads as "notSent".
export function refusalWord(code) {
  return REFUSALS[code] ?? REFUSALS.notSent;
}

// At least 1 MB as megabytes with one decimal, else kilobytes rounded, at least 1.
export function sizeText(bytes, t, language = 'en') {
  const mb = 1024 * 1024;
  if (bytes >= mb) {
    const size = new Intl.NumberFormat(language, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(bytes / mb);
    return t('settings.feedbackSizeMb', { size });
  }
  return t('settings.feedbackSizeKb', { size: String(Math.max(1, Math.round(bytes / 1024))) });
}

export function freshDraft() {
  return { kind: 'idea', area: 'general', message: '', attachment: null, replyTo: '' };
}

// What "send_feedback" takes: the message trimmed, the reply address only when asked for and
// given.
export function outgoing(draft, asksReplyTo) {
  const reply = draft.replyTo.trim();
  return {
    kind: draft.kind,
    area: draft.area,
    message: draft.message.trim(),
    attachment: draft.attachment
      ? { name: draft.attachment.name, type: draft.attachment.type, data: draft.attachment.data }
      : null,
    replyTo: asksReplyTo && reply ? reply : null,
  };
}

// Arrow keys move a radio choice: Right and Down forward, Left and Up back, wrapping round.
export function nextChoice(choices, current, key) {
  const step = key === 'ArrowRight' || key === 'ArrowDown' ? 1 : key === 'ArrowLeft' || key === 'ArrowUp' ? -1 : 0;
  if (step === 0) return null;
  const at = Math.max(0, choices.indexOf(current));
  return choices[(at + step + choices.length) % choices.length];
}
