// Days and times of saved guides as the pages show them: "Today", "Yesterday" or a short date,
// and the time as hours and minutes, all in local time.

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

const two = (n) => String(n).padStart(2, '0');

// Midnight of the local calendar day `days` after the one holding `ms`.
function dayStart(ms, days = 0) {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days).getTime();
}

// "09:07".
export function clockTime(ms) {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

// English is made by hand ("5 Mar", "5 Mar 2023"); the other languages take the locale's
// numeric day and short month. The year shows only when it is not this one.
export function shortDate(language, ms, now = Date.now()) {
  const d = new Date(ms);
  const otherYear = d.getFullYear() !== new Date(now).getFullYear();
  if (language === 'en') return `${d.getDate()} ${MONTHS[d.getMonth()]}${otherYear ? ` ${d.getFullYear()}` : ''}`;
  const options = { day: 'numeric', month: 'short', ...(otherYear ? { year: 'numeric' } : {}) };
  return new Intl.DateTimeFormat(language, options).format(d);
}

// "Today" for this calendar day or later, "Yesterday" for the one before, else the short date.
export function dayOf(words, ms, now = Date.now()) {
  if (ms >= dayStart(now)) return words.t('orlumoLibrary.today');
  if (ms >= dayStart(now, -1)) return words.t('orlumoLibrary.yesterday');
  return shortDate(words.language, ms, now);
}

// "Today, 09:07".
export function dayTime(words, ms, now = Date.now()) {
  return words.t('orlumoLibrary.dayTime', { day: dayOf(words, ms, now), time: clockTime(ms) });
}

// "5 Mar at 09:07".
export function dateAtTime(words, ms, now = Date.now()) {
  return words.t('orlumoLibrary.dateAtTime', { date: shortDate(words.language, ms, now), time: clockTime(ms) });
}
