import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/main.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <h1 className="p-4 text-lg font-semibold">Quorvinel</h1>
  </StrictMode>,
);
