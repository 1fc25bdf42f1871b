// The banner words of the guide actions' answers and refusals: { text, label, review, held }
// (`label`: shown by the label rule; `review`: with Open Review; `held`: until the window next
// gains focus).
import { runLine } from '../shared/run-words.js';
import { cardName } from './model.js';

const known = (table, code) => (typeof code === 'string' && Object.hasOwn(table, code) ? table[code] : null);

export const plain = (text) => ({ text, label: false, review: false, held: false });

const EDIT = {
  recordingOnHand: { key: 'orlumoLibrary.recordingOnHand', review: true },
  changesOnHand: { key: 'orlumoLibrary.changesOnHand', review: true, held: true },
  noSuchGuide: { key: 'orlumoLibrary.noSuchGuide' },
  libraryAway: { key: 'orlumoLibrary.libraryAway' },
};

export function editProblem({ t }, code) {
  const row = known(EDIT, code) ?? { key: 'orlumoLibrary.notOpened' };
  return { ...plain(t(row.key)), review: !!row.review, held: !!row.held };
}

// The run's answer or refusal ({ answer } or { refusal }); none for a started run.
export function runProblem(words, outcome) {
  const text = runLine(words, outcome, words.t('orlumoLibrary.run'));
  return text === null ? null : { ...plain(text), label: true };
}

const IMPORT = {
  unreadable: 'orlumoLibrary.fileUnreadable',
  newer: 'orlumoLibrary.fileNewer',
  notAGuideFile: 'orlumoLibrary.notAGuideFile',
  noGuides: 'orlumoLibrary.noGuidesInFile',
  notFiled: 'orlumoLibrary.someNotImported',
};

export const importProblem = ({ t }, code) => plain(t(known(IMPORT, code) ?? 'orlumoLibrary.notImported'));

const EXPORT = {
  noSuchGuide: 'orlumoExport.noSuchGuide',
  notRedacted: 'orlumoExport.notRedacted',
  notWritten: 'orlumoExport.notWritten',
  failed: 'orlumoExport.failed',
  unsupported: 'orlumoExport.unsupported',
};

// The export words of a refusal code; those of "failed" for a code the page does not know.
export const exportWords = ({ t }, code) => t(known(EXPORT, code) ?? EXPORT.failed);

const NAMED = { notRedacted: 'orlumoLibrary.exportNotRedacted', noSuchGuide: 'orlumoLibrary.exportGone' };

// The refusal of "export_guides" for the guides sent: { why, guide }, "guide" the position in
// the list sent. A position that is not one of the list names no guide.
export function exportSeveralProblem(words, refusal, sent) {
  const why = typeof refusal === 'string' ? refusal : refusal && typeof refusal === 'object' ? refusal.why : null;
  const at = refusal && typeof refusal === 'object' ? refusal.guide : undefined;
  const named = Number.isInteger(at) && at >= 0 && at < sent.length ? sent[at] : null;
  const key = known(NAMED, why);
  if (named && key) return plain(words.t(key, { title: named.title }));
  return plain(exportWords(words, why));
}

// The refused guides of an operation over several: "A", "B" and "C".
export const titlesOf = (words, cards) => words.list(cards.map((c) => cardName(words, c)));

export const someRefused = (words, key, cards) => plain(words.tn(key, cards.length, { titles: titlesOf(words, cards) }));
