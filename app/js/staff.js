// Staff and what they may do. Everyone signs in with their own PIN; each order, line and
// payment records who did it. The actions below need a manager: a manager signed in does
// them at once, anyone else needs a manager to approve with their PIN, and the approval
// is kept with what was done.

export const MANAGER_ACTIONS = Object.freeze({
  void: "Void an order",
  removeLine: "Take a sent item off an order",
  refund: "Refund",
  discount: "Give a discount",
  noSale: "Open the cash drawer (no sale)",
  priceOverride: "Change a price",
  zReport: "Close the session (Z report)",
  editVenue: "Change the menu, staff and tables",
});

export const isManager = (member) => member?.role === "manager";

/** True when this member of staff needs a manager's approval for the action. */
export function needsApproval(member, action) {
  if (!(action in MANAGER_ACTIONS)) throw new RangeError(`unknown action ${action}`);
  return !isManager(member);
}

/** The record kept with an approved action: who did it, which manager approved, when. */
export function approvalRecord(member, approver, now) {
  if (!isManager(approver)) throw new RangeError(`${approver?.name ?? "nobody"} is not a manager`);
  return { by: member.id, byName: member.name, approvedBy: approver.id, approvedByName: approver.name, at: now };
}

/** The staff list as the sign-in screen shows it: managers and staff together, by name. */
export function signInList(staff) {
  return [...staff].sort((a, b) => a.name.localeCompare(b.name));
}
