// The classes a theme name puts on a page's root element.
export const THEMES = ["default", "emerald", "purple", "rose", "amber", "slate", "dark"] as const;

export function themeClasses(theme: string): string {
  return theme === "dark" ? `dark theme-${theme}` : `theme-${theme}`;
}
