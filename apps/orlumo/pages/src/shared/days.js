// The day a guide was saved, as the pages show it: "Today", "Yesterday", else a short date with
// the year only when it is not this one. English's is made by hand ("5 Mar"), the other
// languages take their locale's.
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export function shortDate(date, now, language) {
  const sameYear = date.getFullYear() === now.getFullYear();
  if (language === 'en') return `${date.getDate()} ${MONTHS[date.getMonth()]}${sameYear ? '' : ` ${date.getFullYear()}`}`;
  const options = sameYear ? { day: 'numeric', month: 'short' } : { day: 'numeric', month: 'short', year: 'numeric' };
  return new Intl.DateTimeFormat(language, options).format(date);
}

// A save at `ms` seen at `nowMs`: on this calendar day or later is today.
export function savedDay(ms, nowMs, { t, language }) {
  const now = new Date(nowMs);
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  if (ms >= today) return t('common.today');
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
  if (ms >= yesterday) return t('common.yesterday');
  return shortDate(new Date(ms), now, language);
}
