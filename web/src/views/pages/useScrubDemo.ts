// The editor state the browser-only pages share: a preset or file, the options, and the in-page
// engine's result for the current text. Nothing here calls a command or leaves the page.

import { useMemo, useState } from 'react';
import { runPreviewEngine } from '../../preview/engine';
import { SAMPLE_GAZETTEER_TERMS, SAMPLE_PRESETS, type SamplePreset } from '../../shared/samplePresets';
import { readFileText } from '../../workbench/readFileText';

export const FILE_CHAR_LIMIT = 120_000;
export const ACCEPTED_FILE_TYPES = ['.txt', '.env', '.json', '.yaml', '.yml', '.csv', '.md', '.log'];

export function parseGazetteer(text: string): string[] {
  return text
    .split(',')
    .map((term) => term.trim())
    .filter((term) => term !== '');
}

export function isAcceptedFile(name: string): boolean {
  const lower = name.toLowerCase();
  return ACCEPTED_FILE_TYPES.some((extension) => lower.endsWith(extension));
}

/** The export name: "safe-" and the file's name, else the preset's. */
export function exportFileName(fileName: string | null, presetId: string): string {
  return fileName ? `safe-${fileName}` : `quivra-${presetId}.txt`;
}

export function useScrubDemo(initialPresetIndex = 0) {
  const [preset, setPreset] = useState<SamplePreset>(SAMPLE_PRESETS[initialPresetIndex] ?? (SAMPLE_PRESETS[0] as SamplePreset));
  const [text, setText] = useState(preset.text);
  const [fileName, setFileName] = useState<string | null>(null);
  const [generalise, setGeneralise] = useState(true);
  const [nameRecognition, setNameRecognition] = useState(true);
  const [gazetteerText, setGazetteerText] = useState(SAMPLE_GAZETTEER_TERMS.join(', '));
  const [message, setMessage] = useState('');

  const result = useMemo(
    () => runPreviewEngine(text, { generalise, nameRecognition, gazetteer: parseGazetteer(gazetteerText) }),
    [text, generalise, nameRecognition, gazetteerText],
  );

  const choosePreset = (next: SamplePreset) => {
    setPreset(next);
    setText(next.text);
    setFileName(null);
    setMessage(`Loaded ${next.label} · ${next.profile}`);
  };

  const loadFile = async (file: File) => {
    if (!isAcceptedFile(file.name)) {
      setMessage(`Only ${ACCEPTED_FILE_TYPES.join(' ')} files are read.`);
      return;
    }
    try {
      // Characters, not bytes: read generously, then cut.
      const read = await readFileText(file, FILE_CHAR_LIMIT * 4);
      setText(Array.from(read).slice(0, FILE_CHAR_LIMIT).join(''));
      setFileName(file.name);
      setMessage(`Sanitized ${file.name} locally in RAM · 0 bytes uploaded`);
    } catch {
      setMessage('The file could not be read.');
    }
  };

  return {
    preset,
    text,
    setText,
    fileName,
    generalise,
    setGeneralise,
    nameRecognition,
    setNameRecognition,
    gazetteerText,
    setGazetteerText,
    message,
    setMessage,
    result,
    choosePreset,
    loadFile,
  };
}

export type ScrubDemo = ReturnType<typeof useScrubDemo>;
