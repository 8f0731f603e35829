// Brightledge EPOS: the venue's till settings.
//
// The installer keeps the venue's own copy of this file as data\config.js and places it
// beside the till pages of every release, so edit that copy, not this template. The till
// reads it once when a page opens: reload the till after a change. Amounts are in the
// currency below. A value the till cannot use is shown on the till's screen, and the default
// is used. Each till keeps the last settings it read, and uses them (saying so) when this
// file cannot be loaded.
//
// This file is readable by anything on this computer that can open the till page:
// never put a password, a card-terminal key or the manager PIN in it.

window.BL_EPOS_CONFIG = {
  // Where the menu, staff and tables come from:
  //   "demo"        the demo venue, with the changes a manager makes kept on this till;
  //   "venue-file"  the venue's own file, data\venue.json, edited on the till's manager
  //                 screen (its format: docs/venue-data.md).
  mode: "demo",

  // Shown on the till's top bar and on every receipt and report.
  tillName: "Till 1",
  venueName: "The Harbour Lantern",

  // Money on the screen and on paper: the currency's code ("GBP", "EUR", ...: one with cents
  // or pence), written as the locale writes it ("en-GB": £12.50, "en-IE": €12.50,
  // "de-DE": 12,50 €). Both are "GBP" and "en-GB" when left out. The printers print £ and €
  // with their own code page (see the printer settings).
  currency: "GBP",
  locale: "en-GB",

  // Characters per line on the receipt paper: 48 for 80 mm paper, 32 for 58 mm.
  paperWidth: 48,

  // The cash put in the drawer at the start of each session (after each Z report).
  cashFloat: 150.0,

  // Added to every order; staff can take it off an order when optional is true.
  // Use percent: 0 for no service charge.
  serviceCharge: { percent: 12.5, label: "Service charge", optional: true },

  // Kitchen stations of the demo venue: each menu item goes to one of these on the kitchen
  // display. The ids are used by the menu; the names are what staff see. A venue file
  // has its own stations.
  kitchenStations: [
    { id: "kitchen", name: "Kitchen" },
    { id: "bar", name: "Bar" },
  ],

  features: {
    cardPayments: true, // the card button (through the card terminal set up in the print bridge)
    kitchenDisplay: true, // send orders to the kitchen display
    kitchenPrinter: false, // also print a ticket on the kitchen printer
    softwareUpdates: true, // the software-update screen in the manager menu
    openDrawerOnCash: true, // open the cash drawer after a cash payment
  },

  // Printed at the top and bottom of every receipt, one line each.
  receipt: {
    header: ["The Harbour Lantern", "4 Quay Street, Porthaven", "VAT no. GB 123 4567 89"],
    footer: ["Thank you for visiting!", "Service charge is optional."],
  },
};
