// Queries about the program itself.
import { invoke } from "./core";

// The program's version text, e.g. "0.5.0".
export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
