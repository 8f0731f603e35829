// Browser tests of the till pages in headless Chromium, against the real print bridge in
// test mode (print jobs become files), on a scratch install root with the venue's own file.
// One bridge and one browser serve every case; each case has its own browser profile.
//
//   node --test tests/till/browser/till.browser.mjs     (tests/till/run installs what it needs)

import { setUpSuite } from "./suite.mjs";
import * as basics from "./basics.flows.mjs";
import * as night from "./night.flows.mjs";
import * as venue from "./venue.flows.mjs";
import * as layout from "./layout.flows.mjs";

setUpSuite();
basics.register();
night.register();
venue.register();
layout.register();
