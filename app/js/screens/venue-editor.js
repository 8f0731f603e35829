// The manager's screen for the venue's own data: the menu, categories, staff, tables and
// settings, and the venue file itself (export to a file, import one). Changes are made
// on a draft and saved together, with a manager's PIN; an imported file is checked whole
// and refused with its problems listed, leaving the till as it was.

import { h, fill } from "../dom.js";
import { sheet, button, chips } from "./sheet.js";
import { readVenue, readVenueText, venueDocument, shownErrors, hasManager } from "../venue-format.js";
import { itemsForm, categoriesForm, groupsForm, staffForm, tablesForm, settingsForm } from "./venue-forms.js";

const TABS = [["items", "Menu"], ["categories", "Categories"], ["groups", "Choices"], ["staff", "Staff"], ["tables", "Tables"], ["settings", "Settings"], ["file", "Venue file"]];

/**
 * venue(): the venue the till uses now. save(draft) saves it (asking for the manager's PIN)
 * and gives { ok, message }. source: the data source's label, shown on the file tab.
 */
export function venueEditor({ venue, save, money, source, toast }) {
  const s = sheet({ title: "Menu, staff and tables", size: "full", id: "venue-dialog" });
  let draft = null;
  let dirty = false;
  let tab = "items";
  const status = h("span", { class: "vf-status", role: "status" });
  const problems = h("ul", { class: "vf-problems", role: "alert" });
  const panel = h("div", { class: "vf-panel" });
  const saveBtn = button("Save changes", () => doSave(), "btn btn-primary", { id: "venue-save" });

  const changed = () => {
    dirty = true;
    status.textContent = "Changes not saved yet";
    saveBtn.disabled = false;
  };
  const showProblems = (errors) => fill(problems, shownErrors(errors).map((e) => h("li", {}, e)));

  function exportFile() {
    const doc = venueDocument(draft);
    const blob = new Blob([`${JSON.stringify(doc, null, 2)}\n`], { type: "application/json" });
    const a = h("a", { href: URL.createObjectURL(blob), download: `venue-${new Date().toISOString().slice(0, 10)}.json` });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10_000);
    status.textContent = dirty ? "Exported, with the changes not saved yet" : "Exported";
  }

  async function importFile(file) {
    showProblems([]);
    const r = readVenueText(await file.text());
    if (!r.ok) {
      status.textContent = `${file.name} was not imported: nothing has changed.`;
      showProblems(r.errors);
      return;
    }
    // A menu shared without its staff keeps this till's staff.
    draft = structuredClone({ ...r.venue, staff: r.venue.staff.length ? r.venue.staff : draft.staff });
    changed();
    status.textContent = `${file.name} imported: ${draft.items.length} items, ${draft.tables.length} tables, ${draft.staff.length} staff. Save to use it.`;
  }

  function fileTab() {
    const picker = h("input", { type: "file", accept: ".json,application/json", id: "venue-import", class: "vf-file", onchange: (e) => e.target.files[0] && importFile(e.target.files[0]) });
    return h("div", { class: "vf" },
      h("p", {}, `Kept in: ${source}.`),
      h("div", { class: "vf-actions" }, button("Export venue file", exportFile, "btn btn-quiet", { id: "venue-export" })),
      h("label", { class: "field-label", for: "venue-import" }, "Import a venue file"),
      picker,
      h("p", { class: "muted" }, "An imported file replaces the menu, tables and settings here once you save; without staff in it, the staff stay as they are."));
  }

  function drawTab() {
    const ctx = { changed, money };
    const forms = { items: itemsForm, categories: categoriesForm, groups: groupsForm, staff: staffForm, tables: tablesForm, settings: settingsForm, file: fileTab };
    fill(panel, forms[tab](draft, ctx));
  }

  function draw() {
    s.fill(chips(TABS, tab, (t) => { tab = t; draw(); }, { label: "Part of the venue" }), problems, panel);
    drawTab();
  }

  async function doSave() {
    const r = readVenue(venueDocument(draft));
    if (!r.ok) return showProblems(r.errors);
    if (!hasManager(r.venue)) return showProblems(["staff: keep at least one manager, or nobody could change the venue again"]);
    showProblems([]);
    saveBtn.disabled = true;
    const outcome = await save(r.venue);
    if (!outcome.ok) {
      saveBtn.disabled = false;
      status.textContent = outcome.message;
      return;
    }
    draft = structuredClone(r.venue);
    dirty = false;
    status.textContent = "Saved";
    toast("The venue's changes are saved");
    draw();
  }

  s.dialog.addEventListener("close", () => {
    if (dirty) toast("The changes on the manager screen were not saved", "warn");
  });

  return {
    open() {
      draft = structuredClone(venue());
      dirty = false;
      status.textContent = "";
      saveBtn.disabled = true;
      showProblems([]);
      s.sub(venue().name);
      s.footer(status, h("span", { class: "spacer" }), button("Close", () => s.dialog.close()), saveBtn);
      draw();
      s.dialog.showModal();
    },
  };
}
