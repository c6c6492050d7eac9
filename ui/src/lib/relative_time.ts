// The age of a version: "just now", minutes, hours, days, then the locale's date.
export function formatRelativeTime(text: string, now = Date.now()): string {
  const then = new Date(text);
  if (Number.isNaN(then.getTime())) return text;
  const s = Math.round((now - then.getTime()) / 1000);
  if (s < 60) return "just now";
  const m = Math.round(s / 60);
  if (m < 60) return `${m} min ago`;
  const h = Math.round(m / 60);
  if (h < 24) return `${h} h ago`;
  const d = Math.round(h / 24);
  if (d < 30) return `${d} d ago`;
  return then.toLocaleDateString();
}
