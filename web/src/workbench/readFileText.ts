/** Reads at most the first `maxBytes` of a file as UTF-8 text; broken sequences become U+FFFD. */
export function readFileText(file: Blob, maxBytes: number): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsText(file.slice(0, maxBytes), 'utf-8');
  });
}
