// The demo venue kept on the till: a small harbour-side bar with a kitchen, enough to
// take real-looking orders on day one before the venue's own menu is set up.
// Prices are in pence and include VAT. A modifier option's price is added to the item's
// price (it may be negative, as for a half pint). Courses count from 1 in courseNames;
// items without one go to the kitchen or bar straight away.

export const demoVenue = {
  id: "harbour-lantern",
  name: "The Harbour Lantern",
  settings: { vatRate: 20, idleSignOutMinutes: 5, receipts: "ask", seats: true, courseNames: ["Starters", "Mains", "Desserts"], tipPercents: [10, 12.5, 15] },
  categories: [
    { id: "draught", name: "Draught", colour: "amber" },
    { id: "bottles", name: "Bottles & cans", colour: "gold" },
    { id: "wine", name: "Wine", colour: "wine" },
    { id: "spirits", name: "Spirits", colour: "slate" },
    { id: "soft", name: "Soft drinks", colour: "teal" },
    { id: "hot", name: "Hot drinks", colour: "brown" },
    { id: "food", name: "Food", colour: "green" },
    { id: "sides", name: "Sides", colour: "olive" },
    { id: "desserts", name: "Desserts", colour: "rose" },
  ],
  modifierGroups: [
    {
      id: "pint-size",
      name: "Size",
      min: 1,
      max: 1,
      default: "pint",
      options: [
        { id: "pint", name: "Pint", price: 0 },
        { id: "half", name: "Half", price: -270 },
        { id: "third", name: "Third", price: -370 },
      ],
    },
    {
      id: "wine-measure",
      name: "Measure",
      min: 1,
      max: 1,
      options: [
        { id: "125", name: "125 ml", price: 0 },
        { id: "175", name: "175 ml", price: 160 },
        { id: "250", name: "250 ml", price: 360 },
        { id: "bottle", name: "Bottle", price: 1850 },
      ],
    },
    {
      id: "spirit-measure",
      name: "Measure",
      min: 1,
      max: 1,
      options: [
        { id: "single", name: "Single", price: 0 },
        { id: "double", name: "Double", price: 290 },
      ],
    },
    {
      id: "mixer",
      name: "Mixer",
      min: 0,
      max: 1,
      options: [
        { id: "tonic", name: "Tonic", price: 0 },
        { id: "slim-tonic", name: "Slimline tonic", price: 0 },
        { id: "lemonade", name: "Lemonade", price: 0 },
        { id: "cola", name: "Cola", price: 0 },
        { id: "ginger-ale", name: "Ginger ale", price: 0 },
        { id: "soda", name: "Soda", price: 0 },
      ],
    },
    {
      id: "ice-lemon",
      name: "Serve",
      min: 0,
      max: 2,
      options: [
        { id: "ice", name: "Ice", price: 0 },
        { id: "lemon", name: "Lemon", price: 0 },
      ],
    },
    {
      id: "burger-cook",
      name: "Cooked",
      min: 1,
      max: 1,
      options: [
        { id: "pink", name: "Pink", price: 0 },
        { id: "medium", name: "Medium", price: 0 },
        { id: "well", name: "Well done", price: 0 },
      ],
    },
    {
      id: "burger-extras",
      name: "Extras",
      min: 0,
      max: 3,
      options: [
        { id: "cheddar", name: "Cheddar", price: 120 },
        { id: "bacon", name: "Smoked bacon", price: 150 },
        { id: "egg", name: "Fried egg", price: 100 },
        { id: "jalapeno", name: "Jalapeños", price: 80 },
      ],
    },
    {
      id: "milk",
      name: "Milk",
      min: 0,
      max: 1,
      options: [
        { id: "whole", name: "Whole milk", price: 0 },
        { id: "oat", name: "Oat milk", price: 40 },
        { id: "none", name: "No milk", price: 0 },
      ],
    },
    {
      id: "sauce",
      name: "Sauce",
      min: 0,
      max: 2,
      options: [
        { id: "tartare", name: "Tartare", price: 0 },
        { id: "ketchup", name: "Ketchup", price: 0 },
        { id: "curry", name: "Curry sauce", price: 90 },
        { id: "mayo", name: "Garlic mayo", price: 60 },
      ],
    },
  ],
  items: [
    { id: "lantern-ale", name: "Lantern Ale", category: "draught", price: 560, station: "bar", groups: ["pint-size"] },
    { id: "harbour-lager", name: "Harbour Lager", category: "draught", price: 590, station: "bar", groups: ["pint-size"] },
    { id: "stout", name: "Dark Tide Stout", category: "draught", price: 610, station: "bar", groups: ["pint-size"] },
    { id: "cider", name: "Orchard Cider", category: "draught", price: 580, station: "bar", groups: ["pint-size"] },
    { id: "ipa", name: "Breakwater IPA", category: "draught", price: 650, station: "bar", groups: ["pint-size"] },

    { id: "pale-bottle", name: "Pale Ale 330 ml", category: "bottles", price: 520, station: "bar" },
    { id: "lager-bottle", name: "Pilsner 330 ml", category: "bottles", price: 500, station: "bar" },
    { id: "alcohol-free", name: "Alcohol-free Lager", category: "bottles", price: 420, station: "bar" },
    { id: "cider-can", name: "Pear Cider 440 ml", category: "bottles", price: 560, station: "bar" },

    { id: "house-white", name: "House White", category: "wine", price: 550, station: "bar", groups: ["wine-measure"] },
    { id: "house-red", name: "House Red", category: "wine", price: 550, station: "bar", groups: ["wine-measure"] },
    { id: "rose", name: "Coastal Rosé", category: "wine", price: 600, station: "bar", groups: ["wine-measure"] },
    { id: "prosecco", name: "Prosecco 125 ml", category: "wine", price: 750, station: "bar" },

    { id: "gin", name: "Harbour Gin", category: "spirits", price: 450, station: "bar", groups: ["spirit-measure", "mixer", "ice-lemon"] },
    { id: "vodka", name: "Vodka", category: "spirits", price: 420, station: "bar", groups: ["spirit-measure", "mixer", "ice-lemon"] },
    { id: "rum", name: "Spiced Rum", category: "spirits", price: 440, station: "bar", groups: ["spirit-measure", "mixer", "ice-lemon"] },
    { id: "whisky", name: "Single Malt", category: "spirits", price: 520, station: "bar", groups: ["spirit-measure", "ice-lemon"] },

    { id: "cola", name: "Cola", category: "soft", price: 320, station: "bar", groups: ["ice-lemon"] },
    { id: "lemonade", name: "Lemonade", category: "soft", price: 300, station: "bar", groups: ["ice-lemon"] },
    { id: "orange-juice", name: "Orange Juice", category: "soft", price: 320, station: "bar" },
    { id: "ginger-beer", name: "Ginger Beer", category: "soft", price: 340, station: "bar" },
    { id: "water", name: "Sparkling Water", category: "soft", price: 250, station: "bar" },

    { id: "americano", name: "Americano", category: "hot", price: 290, station: "bar", groups: ["milk"] },
    { id: "flat-white", name: "Flat White", category: "hot", price: 340, station: "bar", groups: ["milk"] },
    { id: "tea", name: "Pot of Tea", category: "hot", price: 280, station: "bar", groups: ["milk"] },
    { id: "hot-chocolate", name: "Hot Chocolate", category: "hot", price: 360, station: "bar", groups: ["milk"] },

    { id: "fish-chips", name: "Fish & Chips", category: "food", price: 1650, station: "kitchen", course: 2, groups: ["sauce"] },
    { id: "lantern-burger", name: "Lantern Burger", category: "food", price: 1550, station: "kitchen", course: 2, groups: ["burger-cook", "burger-extras"] },
    { id: "mussels", name: "Mussels & Fries", category: "food", price: 1450, station: "kitchen", course: 2 },
    { id: "risotto", name: "Wild Mushroom Risotto", category: "food", price: 1350, station: "kitchen", course: 2 },
    { id: "ploughmans", name: "Ploughman's Board", category: "food", price: 1200, station: "kitchen", course: 2 },
    { id: "chowder", name: "Seafood Chowder", category: "food", price: 950, station: "kitchen", course: 1 },

    { id: "chips", name: "Chips", category: "sides", price: 450, station: "kitchen", course: 2, groups: ["sauce"] },
    { id: "onion-rings", name: "Onion Rings", category: "sides", price: 480, station: "kitchen", course: 2 },
    { id: "side-salad", name: "Side Salad", category: "sides", price: 400, station: "kitchen", course: 2 },
    { id: "bread", name: "Bread & Butter", category: "sides", price: 350, station: "kitchen", course: 1 },

    { id: "sticky-toffee", name: "Sticky Toffee Pudding", category: "desserts", price: 750, station: "kitchen", course: 3 },
    { id: "brownie", name: "Chocolate Brownie", category: "desserts", price: 700, station: "kitchen", course: 3 },
    { id: "ice-cream", name: "Ice Cream, 3 scoops", category: "desserts", price: 600, station: "kitchen", course: 3 },
  ],
  // The floor plan: places and sizes in hundredths of the plan's width and height.
  tables: [
    { id: "t1", name: "1", seats: 2, area: "Restaurant", x: 4, y: 6, w: 14, h: 18, shape: "square" },
    { id: "t2", name: "2", seats: 2, area: "Restaurant", x: 24, y: 6, w: 14, h: 18, shape: "square" },
    { id: "t3", name: "3", seats: 4, area: "Restaurant", x: 44, y: 6, w: 20, h: 18, shape: "square" },
    { id: "t4", name: "4", seats: 4, area: "Restaurant", x: 4, y: 34, w: 20, h: 18, shape: "square" },
    { id: "t5", name: "5", seats: 6, area: "Restaurant", x: 32, y: 34, w: 32, h: 18, shape: "square" },
    { id: "t6", name: "6", seats: 4, area: "Restaurant", x: 4, y: 62, w: 18, h: 22, shape: "round" },
    { id: "t7", name: "7", seats: 4, area: "Restaurant", x: 30, y: 62, w: 18, h: 22, shape: "round" },
    { id: "t8", name: "8", seats: 8, area: "Restaurant", x: 54, y: 62, w: 22, h: 30, shape: "round" },
    { id: "b1", name: "Bar 1", seats: 2, area: "Bar", x: 80, y: 6, w: 16, h: 14, shape: "round" },
    { id: "b2", name: "Bar 2", seats: 2, area: "Bar", x: 80, y: 26, w: 16, h: 14, shape: "round" },
    { id: "b3", name: "Bar 3", seats: 2, area: "Bar", x: 80, y: 46, w: 16, h: 14, shape: "round" },
  ],
};
