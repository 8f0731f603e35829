// The data sources of the venue's menu, staff and tables, behind one interface:
//   load()                 -> { venue, savedAt, warning, fresh }   never fails for want of data
//   save(venue, approval)  -> { savedAt }                          VenueError with a sentence for staff
//   kind, label
// "demo" is the demo venue kept on this till; "venue-file" the venue's own file in the
// install root's data folder, through the print bridge. (A hosted database source would
// sit here too; this version has none.)

import { DemoSource } from "./demo-source.js";
import { FileSource } from "./file-source.js";

export function venueSource(mode, { store, bridge, stations }) {
  if (mode === "venue-file") return new FileSource({ bridge, store, stations });
  return new DemoSource({ store, stations });
}
