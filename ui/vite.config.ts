import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const page = (file: string) => fileURLToPath(new URL(file, import.meta.url));

// Two entry pages. Whatever both import lands in one shared chunk; modules reached only through
// import() (the dialogs, the shell's page modules) get chunks of their own that load on demand,
// with the chunks they need preloaded beside them.
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic", jsxImportSource: "react" },
  server: { host: "localhost", port: 1422, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The tokenizer is a chunk of its own, loaded once the page's first command is on its way; it
    // is the encoding's rank table (about 2 MB), which is expected.
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      input: { main: page("index.html"), palette: page("palette.html") },
    },
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "node",
  },
});
