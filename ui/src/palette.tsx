// The palette page's entry: renders the palette into #root.
import { createRoot } from "react-dom/client";

import { PaletteApp } from "./palette/PaletteApp";
import "./styles/palette.css";

const root = document.getElementById("root");
if (!root) throw new Error("Root container not found");
createRoot(root).render(<PaletteApp />);
