// The pages' three log functions. Debug and warning lines are dropped on purpose, so the only
// page output is error lines in the web view's console.

export function logDebug(..._values: unknown[]): void {}

export function logWarn(..._values: unknown[]): void {}

export function logError(...values: unknown[]): void {
  console.error(...values);
}
