// Hands a text to the web view as a file download.
export function downloadText(fileName: string, text: string, type = "application/json"): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.click();
  } finally {
    URL.revokeObjectURL(url);
  }
}

// "quorvinel-backup-" and the UTC date.
export function exportFileName(now = new Date()): string {
  return `quorvinel-backup-${now.toISOString().slice(0, 10)}.json`;
}
