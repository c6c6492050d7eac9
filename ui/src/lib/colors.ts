// The twelve tag and category colours and the rules that turn a stored colour value into a chip
// colour and a readable text colour for it.

export const COLOR_PALETTE = [
  { id: "c1", hex: "#FEB0B2" },
  { id: "c2", hex: "#FDC4A5" },
  { id: "c3", hex: "#FED5A2" },
  { id: "c4", hex: "#FECCB2" },
  { id: "c5", hex: "#FEE8B4" },
  { id: "c6", hex: "#D0F6B2" },
  { id: "c7", hex: "#99F4D9" },
  { id: "c8", hex: "#96F1EE" },
  { id: "c9", hex: "#9AC8F1" },
  { id: "c10", hex: "#88D5F7" },
  { id: "c11", hex: "#E9D5FF" },
  { id: "c12", hex: "#C7D2FE" },
] as const;

export function resolveColor(value: string | null | undefined): string | undefined {
  if (!value) return undefined;
  if (value.startsWith("#")) return value;
  const entry = COLOR_PALETTE.find((c) => c.id === value);
  if (entry) return entry.hex;
  // A palette id this palette lacks ("c13") names no colour, though it reads as three hex digits.
  if (/^c\d+$/.test(value)) return undefined;
  if (/^(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{3})$/.test(value)) return `#${value}`;
  return undefined;
}

export function contrastTextColor(colour: string | null | undefined): "#000000" | "#ffffff" {
  if (!colour) return "#000000";
  let hex = colour.replace("#", "");
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join("");
  const digits = /^[0-9a-fA-F]*/.exec(hex)?.[0] ?? "";
  const n = digits ? parseInt(digits, 16) : 0;
  const red = Math.floor(n / 65536) % 256;
  const green = Math.floor(n / 256) % 256;
  const blue = n % 256;
  const luminance = (0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255;
  return luminance > 0.6 ? "#000000" : "#ffffff";
}

// Chip style for a name with a stored colour value; none without one.
export function chipStyle(value: string | undefined): React.CSSProperties | undefined {
  if (!value) return undefined;
  const colour = resolveColor(value);
  return { backgroundColor: colour, borderColor: colour, color: contrastTextColor(colour) };
}
