// Sharing an amount of pence out without losing or inventing a penny: an order discount
// spread over the lines, a bill split into parts, a line's price spread over its units.
// Every share is a whole number of pence and the shares always add up to the amount.

/**
 * Shares total out in proportion to weights (non-negative whole numbers), by the largest
 * remainder: each share is rounded down, and the pennies left over go to the shares that
 * lost most in rounding, earlier ones first on a tie. All weights zero: equal shares.
 */
export function allocate(total, weights) {
  if (!Number.isInteger(total)) throw new TypeError(`not a whole number of pence: ${total}`);
  if (weights.length === 0) return [];
  if (weights.some((w) => !Number.isInteger(w) || w < 0)) throw new TypeError("weights must be whole numbers of at least zero");
  const sum = weights.reduce((a, b) => a + b, 0);
  if (sum === 0) return equalShares(total, weights.length);
  const sign = total < 0 ? -1 : 1;
  const abs = Math.abs(total);
  // Worked in BigInt: pence times weights can pass 2^53 for a large night's figures.
  const big = weights.map((w) => BigInt(abs) * BigInt(w));
  const bigSum = BigInt(sum);
  const shares = big.map((p) => Number(p / bigSum));
  const left = abs - shares.reduce((a, b) => a + b, 0);
  const order = big
    .map((p, i) => ({ i, rest: p % bigSum }))
    .sort((a, b) => (a.rest === b.rest ? a.i - b.i : a.rest > b.rest ? -1 : 1));
  for (let k = 0; k < left; k++) shares[order[k].i] += 1;
  return shares.map((s) => s * sign || 0);
}

/** total in n shares as equal as pennies allow; the first shares carry the odd pennies. */
export function equalShares(total, n) {
  if (!Number.isInteger(total)) throw new TypeError(`not a whole number of pence: ${total}`);
  if (!Number.isInteger(n) || n < 1) throw new RangeError(`cannot share into ${n} parts`);
  const sign = total < 0 ? -1 : 1;
  const abs = Math.abs(total);
  const base = Math.floor(abs / n);
  const extra = abs - base * n;
  return Array.from({ length: n }, (_, i) => (base + (i < extra ? 1 : 0)) * sign || 0);
}

/** Percent (up to two decimals) of an amount, rounded half up to the penny. */
export function percentOf(amount, percent) {
  const basisPoints = Math.round(percent * 100);
  const sign = amount < 0 ? -1 : 1;
  return sign * Math.floor((Math.abs(amount) * basisPoints + 5000) / 10000) || 0;
}
