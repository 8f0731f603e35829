// Menu rules: indexes the venue's menu data, checks it once when the till starts, and
// checks a guest's choice of modifiers against each group's limits.

import { DEFAULT_VAT_RATE } from "./bill.js";

/**
 * Builds the menu the till works with from venue data. Items that name an unknown
 * category are left out; an unknown kitchen station falls back to the first station,
 * so a typing mistake never loses a ticket. Every such repair is listed in problems.
 */
export function buildMenu(venue, stations) {
  const problems = [];
  const stationIds = new Set(stations.map((s) => s.id));
  const categories = venue.categories.map((c) => ({ id: c.id, name: c.name, colour: c.colour ?? "slate" }));
  const categoryIds = new Set(categories.map((c) => c.id));
  const groups = new Map();
  for (const g of venue.modifierGroups ?? []) {
    const min = Number.isInteger(g.min) && g.min >= 0 ? g.min : 0;
    const max = Number.isInteger(g.max) && g.max >= Math.max(1, min) ? g.max : Math.max(1, min);
    const options = g.options.map((o) => ({ ...o }));
    const fallback = options.some((o) => o.id === g.default) ? g.default : options[0]?.id;
    groups.set(g.id, { id: g.id, name: g.name, min, max, default: fallback, options });
  }
  const items = [];
  const itemById = new Map();
  for (const raw of venue.items) {
    if (!categoryIds.has(raw.category)) {
      problems.push(`${raw.name}: its category "${raw.category}" is not on the menu`);
      continue;
    }
    if (!Number.isInteger(raw.price) || raw.price < 0) {
      problems.push(`${raw.name}: its price is not a whole number of pence`);
      continue;
    }
    let station = raw.station;
    if (!stationIds.has(station)) {
      problems.push(`${raw.name}: station "${station}" is not one of the kitchen stations; sent to ${stations[0].name}`);
      station = stations[0].id;
    }
    const groupIds = (raw.groups ?? []).filter((id) => {
      if (groups.has(id)) return true;
      problems.push(`${raw.name}: modifier group "${id}" does not exist`);
      return false;
    });
    const item = { id: raw.id, name: raw.name, category: raw.category, price: raw.price, vatRate: raw.vatRate ?? DEFAULT_VAT_RATE, course: raw.course ?? 0, station, groups: groupIds };
    items.push(item);
    itemById.set(item.id, item);
  }
  return {
    name: venue.name,
    categories,
    items,
    problems,
    item: (id) => itemById.get(id),
    group: (id) => groups.get(id),
    itemsIn: (categoryId) => items.filter((i) => i.category === categoryId),
    groupsOf: (item) => item.groups.map((id) => groups.get(id)),
  };
}

/**
 * Checks the options chosen for an item (a list of "groupId:optionId" keys) against
 * every group's minimum and maximum. Gives the chosen modifiers in menu order, with
 * their names and prices copied, and one error per group that is not satisfied.
 */
export function checkModifiers(menu, item, chosenKeys) {
  const chosen = new Set(chosenKeys);
  const modifiers = [];
  const errors = [];
  for (const key of chosen) {
    const [gid, oid] = key.split(":");
    const g = item.groups.includes(gid) ? menu.group(gid) : undefined;
    if (!g || !g.options.some((o) => o.id === oid)) errors.push({ group: gid, message: `"${key}" is not a choice for ${item.name}` });
  }
  for (const g of menu.groupsOf(item)) {
    const picked = g.options.filter((o) => chosen.has(`${g.id}:${o.id}`));
    if (picked.length < g.min) {
      errors.push({ group: g.id, message: g.min === 1 ? `Choose ${g.name.toLowerCase()}` : `Choose at least ${g.min} for ${g.name.toLowerCase()}` });
    }
    if (picked.length > g.max) {
      errors.push({ group: g.id, message: `Choose at most ${g.max} for ${g.name.toLowerCase()}` });
    }
    for (const o of picked) modifiers.push({ group: g.id, id: o.id, name: o.name, price: o.price });
  }
  return { ok: errors.length === 0, modifiers, errors };
}

/**
 * Toggles one option in a selection the way the modifier screen does: in a group that
 * allows one choice, picking another option replaces the first; in a group that allows
 * several, picking past the maximum does nothing.
 */
export function toggleOption(menu, item, chosenKeys, groupId, optionId) {
  const g = menu.group(groupId);
  if (!g || !item.groups.includes(groupId)) return chosenKeys;
  const key = `${groupId}:${optionId}`;
  if (chosenKeys.includes(key)) return chosenKeys.filter((k) => k !== key);
  const inGroup = chosenKeys.filter((k) => k.startsWith(`${groupId}:`));
  if (g.max === 1) return [...chosenKeys.filter((k) => !k.startsWith(`${groupId}:`)), key];
  if (inGroup.length >= g.max) return chosenKeys;
  return [...chosenKeys, key];
}

/**
 * The choice a single tap adds: in every group that needs a choice, its default option (or
 * the first ones, for a group that needs several); nothing from the optional groups. Null
 * when that is not a valid choice, so the item needs its options screen.
 */
export function defaultChoice(menu, item) {
  const keys = [];
  for (const g of menu.groupsOf(item)) {
    if (g.min === 0) continue;
    const picks = g.min === 1 ? [g.default] : g.options.slice(0, g.min).map((o) => o.id);
    for (const id of picks) keys.push(`${g.id}:${id}`);
  }
  const check = checkModifiers(menu, item, keys);
  return check.ok ? check.modifiers : null;
}

/** True when an item has options beyond what a single tap adds. */
export const hasOptions = (item) => item.groups.length > 0;
