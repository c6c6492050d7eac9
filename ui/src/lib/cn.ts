import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Joins class lists; a later class of the same kind replaces an earlier one.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
