// Without the host the receipt is saved as a Markdown file through the browser's download.

// The address must outlive the click that starts the download.
const RECEIPT_URL_LIFETIME_MS = 1000;

export function downloadReceipt(receipt: string): void {
  const address = URL.createObjectURL(new Blob([receipt], { type: 'text/markdown;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = address;
  link.download = 'quivra-exposure-receipt.md';
  link.click();
  setTimeout(() => URL.revokeObjectURL(address), RECEIPT_URL_LIFETIME_MS);
}
