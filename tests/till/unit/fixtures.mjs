// Small fixtures shared by the unit tests: a two-category menu and a counter for ids.
import { buildMenu } from "../../../app/js/menu.js";

export const stations = [
  { id: "kitchen", name: "Kitchen" },
  { id: "bar", name: "Bar" },
];

export const venue = {
  name: "Fixture Inn",
  categories: [
    { id: "drinks", name: "Drinks" },
    { id: "food", name: "Food" },
  ],
  modifierGroups: [
    { id: "size", name: "Size", min: 1, max: 1, options: [{ id: "pint", name: "Pint", price: 0 }, { id: "half", name: "Half", price: -270 }] },
    { id: "extras", name: "Extras", min: 0, max: 2, options: [{ id: "cheese", name: "Cheese", price: 120 }, { id: "bacon", name: "Bacon", price: 150 }, { id: "egg", name: "Egg", price: 100 }] },
  ],
  items: [
    { id: "ale", name: "Ale", category: "drinks", price: 560, station: "bar", groups: ["size"] },
    { id: "cola", name: "Cola", category: "drinks", price: 320, station: "bar" },
    { id: "burger", name: "Burger", category: "food", price: 1550, station: "kitchen", groups: ["extras"] },
    { id: "chips", name: "Chips", category: "food", price: 450, station: "kitchen" },
  ],
};

export const menu = buildMenu(venue, stations);

export function ids(prefix = "id") {
  let n = 0;
  return () => `${prefix}-${++n}`;
}

/** Minutes after a fixed morning, as ISO text. */
export const at = (minutes) => new Date(Date.UTC(2026, 11, 20, 9, 0, 0) + minutes * 60000).toISOString();
