// VAT. Menu prices include VAT, as prices shown to guests must, so the VAT in an amount is
// worked out of the gross: at 20 % it is a sixth of the price, not a fifth. Each rate's
// VAT is rounded half up to the penny on that rate's whole amount, the way a receipt's VAT
// summary shows it, and the net is what is left, so net and VAT always add up to gross.

/** A VAT rate as the venue data gives it: a percentage from 0 to 100, at most two decimals. */
export function isVatRate(rate) {
  return typeof rate === "number" && Number.isFinite(rate) && rate >= 0 && rate <= 100 && Math.round(rate * 100) === rate * 100;
}

/** The VAT contained in a VAT-inclusive amount of pence at rate percent. */
export function vatIn(gross, rate) {
  if (!Number.isInteger(gross)) throw new TypeError(`not a whole number of pence: ${gross}`);
  if (!isVatRate(rate)) throw new RangeError(`not a VAT rate: ${rate}`);
  const r = BigInt(Math.round(rate * 100));
  const den = 10000n + r;
  const abs = BigInt(Math.abs(gross));
  const vat = Number((2n * abs * r + den) / (2n * den));
  return gross < 0 ? -vat : vat;
}

/**
 * The VAT summary of amounts at their rates: [{ rate, gross, net, vat }], one entry per
 * rate, highest rate first. parts: [{ rate, amount }]; a null rate is outside the scope of
 * VAT (an optional service charge, a tip) and is left out.
 */
export function vatSummary(parts) {
  const byRate = new Map();
  for (const p of parts) {
    if (p.rate === null || p.rate === undefined) continue;
    byRate.set(p.rate, (byRate.get(p.rate) ?? 0) + p.amount);
  }
  return [...byRate.entries()]
    .sort((a, b) => b[0] - a[0])
    .map(([rate, gross]) => {
      const vat = vatIn(gross, rate);
      return { rate, gross, net: gross - vat, vat };
    });
}

/** Adds VAT summaries together, rate by rate (the night's report from its orders). */
export function addVatSummaries(summaries) {
  const byRate = new Map();
  for (const s of summaries.flat()) {
    const t = byRate.get(s.rate) ?? { rate: s.rate, gross: 0, net: 0, vat: 0 };
    t.gross += s.gross;
    t.net += s.net;
    t.vat += s.vat;
    byRate.set(s.rate, t);
  }
  return [...byRate.values()].sort((a, b) => b.rate - a.rate);
}
