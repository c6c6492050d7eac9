import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The React hooks rules over the pages' sources; the TypeScript parser only reads them.
export default [
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    ...reactHooks.configs["recommended-latest"],
  },
];
