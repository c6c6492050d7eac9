// Colours are HSL components in CSS custom properties, so a theme class on the root only
// redefines the properties. The dark variant follows the system's colour-scheme preference.
const colour = (name) => `hsl(var(--${name}) / <alpha-value>)`;

/** @type {import('tailwindcss').Config} */
export default {
  content: ["./index.html", "./palette.html", "./src/**/*.{ts,tsx}"],
  darkMode: "media",
  theme: {
    extend: {
      colors: {
        border: colour("border"),
        input: colour("input"),
        ring: colour("ring"),
        background: colour("background"),
        foreground: colour("foreground"),
        primary: { DEFAULT: colour("primary"), foreground: colour("primary-foreground") },
        secondary: { DEFAULT: colour("secondary"), foreground: colour("secondary-foreground") },
        destructive: {
          DEFAULT: colour("destructive"),
          foreground: colour("destructive-foreground"),
        },
        muted: { DEFAULT: colour("muted"), foreground: colour("muted-foreground") },
        accent: { DEFAULT: colour("accent"), foreground: colour("accent-foreground") },
        popover: { DEFAULT: colour("popover"), foreground: colour("popover-foreground") },
        card: { DEFAULT: colour("card"), foreground: colour("card-foreground") },
      },
      borderRadius: {
        lg: "var(--radius)",
        md: "calc(var(--radius) - 2px)",
        sm: "calc(var(--radius) - 4px)",
        xl: ".75rem",
      },
    },
  },
  plugins: [],
};
