// Calendar time: wall-clock dates and times held as UTC instants (milliseconds), so every day has
// exactly 1,440 minutes whatever the device's zone. Only today comes from the local clock.

export const CAL28_DAY = 86400000;
export const CAL28_MINUTE = 60000;
export const CAL28_DAY_MINUTES = 1440;

// Date.UTC maps years 0–99 to 1900–1999; setUTCFullYear does not.
function utc(y, m, d, hh = 0, mm = 0, ss = 0) {
  if (y >= 0 && y < 100) {
    const date = new Date(0);
    date.setUTCFullYear(y, m, d);
    date.setUTCHours(hh, mm, ss, 0);
    return date.getTime();
  }
  return Date.UTC(y, m, d, hh, mm, ss);
}

// Out-of-range months and days roll over: day 0 is the last day of the previous month.
export function cal28Date(year, month, day) {
  return utc(year, month, day);
}

export function cal28DateTime(year, month, day, hours = 0, minutes = 0, seconds = 0) {
  return utc(year, month, day, hours, minutes, seconds);
}

export const cal28Serial = (t) => Math.floor(t / CAL28_DAY);
export const cal28Same = (a, b) => cal28Serial(a) === cal28Serial(b);
export const cal28Add = (t, days) => t + days * CAL28_DAY;

export function cal28Monday(t) {
  const weekday = new Date(t).getUTCDay();
  return cal28Add(cal28DayStart(t), -((weekday + 6) % 7));
}

export function cal28MonthStart(t) {
  const d = new Date(t);
  return utc(d.getUTCFullYear(), d.getUTCMonth(), 1);
}

export function cal28MonthEnd(t) {
  const d = new Date(t);
  return utc(d.getUTCFullYear(), d.getUTCMonth() + 1, 0);
}

export function cal28DayStart(t) {
  return cal28Serial(t) * CAL28_DAY;
}

export function cal28DayEnd(t) {
  return cal28DayStart(t) + CAL28_DAY;
}

// Today's local date as a calendar date.
export function cal28Today(now = new Date()) {
  return utc(now.getFullYear(), now.getMonth(), now.getDate());
}

const pad = (n, width = 2) => String(n).padStart(width, '0');

export function cal28Key(t) {
  const d = new Date(t);
  if (Number.isNaN(d.getTime())) return '';
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

const num = (text) => (text === undefined || text === '' ? NaN : Number(text));

// Only the first ten characters count: "2027-03-07T…" is 7 March.
export function cal28ParseDate(iso) {
  const [y, m, d] = String(iso ?? '')
    .slice(0, 10)
    .split('-');
  return cal28Date(num(y), num(m) - 1, num(d));
}

// "YYYY-MM-DDTHH:MM:SS" without zone; missing time parts count as zero.
export function cal28ParseDateTime(text) {
  const [datePart, timePart = ''] = String(text ?? '').split('T');
  const [y, m, d] = datePart.split('-');
  const [hh, mm, ss] = timePart.split(':');
  const time = (v) => (v === undefined || v === '' ? 0 : Number(v));
  return cal28DateTime(num(y), num(m) - 1, num(d), time(hh), time(mm), time(ss));
}

// The wall-clock moment "HH:MM" on the day of `date`.
export function cal28At(date, hhmm) {
  const [hh, mm] = String(hhmm ?? '').split(':');
  const minutes = num(hh) * 60 + (mm === undefined || mm === '' ? 0 : Number(mm));
  return cal28DayStart(date) + minutes * CAL28_MINUTE;
}
