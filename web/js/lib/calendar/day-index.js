// Events grouped by the days they touch, in collection order: one pass over the events instead
// of one pass per day, which keeps the year view (366 days) cheap.
import { cal28TouchedSerials } from './match.js';

// Map from day serial (firstSerial…lastSerial) to the events touching that day.
export function cal28DayLists(events, firstSerial, lastSerial) {
  const days = new Map();
  for (const ev of events) {
    const span = cal28TouchedSerials(ev);
    if (!span) continue;
    const a = Math.max(span[0], firstSerial);
    const b = Math.min(span[1], lastSerial);
    for (let s = a; s <= b; s += 1) {
      let bucket = days.get(s);
      if (!bucket) days.set(s, (bucket = []));
      bucket.push(ev);
    }
  }
  return days;
}
