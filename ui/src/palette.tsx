import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/palette.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <h1 className="p-4 text-lg font-semibold">Quick Prompt Palette</h1>
  </StrictMode>,
);
