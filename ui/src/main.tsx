import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App";
import { logError } from "./lib/log";
import "./styles/main.css";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
} else {
  logError("Root element not found!");
}
