// Courses: a restaurant sends starters first and "calls away" the mains when the table is
// ready for them. Each line has a course: 0 goes straight away (drinks, sides asked for
// now), 1 and up are the venue's courses in order (starters, mains, desserts). An order
// remembers up to which course the kitchen has been told to cook (away); lines of later
// courses are held on the till until "Send next course".

/** The course of a line; lines saved before courses existed go straight away. */
export const courseOf = (line) => (Number.isInteger(line.course) && line.course > 0 ? line.course : 0);

export function courseName(course, names) {
  return course === 0 ? "Straight away" : names[course - 1] ?? `Course ${course}`;
}

const unsent = (order) => order.lines.filter((l) => !l.sent && !l.removed);

/**
 * The course "Send" calls away: the one already called, or on the first send the first
 * course that has lines waiting.
 */
function awayAfterSend(order) {
  const away = order.courseAway ?? 0;
  if (away > 0) return away;
  const waiting = unsent(order).map(courseOf).filter((c) => c > 0);
  return waiting.length ? Math.min(...waiting) : 0;
}

/**
 * What "Send" sends: the lines of courses up to the one called away. Gives the course now
 * away and the ids of the lines to send.
 */
export function toSend(order) {
  const away = awayAfterSend(order);
  return { away, lines: unsent(order).filter((l) => courseOf(l) <= away).map((l) => l.id) };
}

/** The next course with lines held, which "Send next course" calls away; null when none. */
export function nextCourse(order) {
  const away = awayAfterSend(order);
  const held = unsent(order).map(courseOf).filter((c) => c > away);
  return held.length ? Math.min(...held) : null;
}

/** What "Send next course" sends: everything up to and including the next held course. */
export function toSendNext(order) {
  const next = nextCourse(order);
  if (next === null) return toSend(order);
  return { away: next, lines: unsent(order).filter((l) => courseOf(l) <= next).map((l) => l.id) };
}

/** Lines that the next "Send" keeps back for a later course. */
export function heldLines(order) {
  const away = awayAfterSend(order);
  return unsent(order).filter((l) => courseOf(l) > away);
}

/** The lines grouped by course for the order panel and kitchen tickets, courses in order. */
export function byCourse(lines) {
  const groups = new Map();
  for (const l of lines) {
    const c = courseOf(l);
    if (!groups.has(c)) groups.set(c, []);
    groups.get(c).push(l);
  }
  return [...groups.entries()].sort((a, b) => a[0] - b[0]).map(([course, ls]) => ({ course, lines: ls }));
}
