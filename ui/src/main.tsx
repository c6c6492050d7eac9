import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { ToastArea } from "./components/ToastArea";
import { logError } from "./lib/log";
import { useStore } from "./lib/store";
import { themeClasses } from "./lib/theme";
import "./styles/main.css";

function Root() {
  const theme = useStore((s) => s.theme);
  return (
    <div id="app-root" className={`${themeClasses(theme)} h-screen`}>
      <h1 className="p-4 text-lg font-semibold">Quorvinel</h1>
      <ToastArea />
    </div>
  );
}

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
} else {
  logError("Root element not found!");
}
