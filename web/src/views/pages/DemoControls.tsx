// Controls the browser-only pages share: presets, options, the raw editor, key figures and copy.

import { useEffect, useId, useRef, useState, type DragEvent } from 'react';
import { KpiTiles } from '../../shared/KpiTiles';
import { SAMPLE_PRESETS } from '../../shared/samplePresets';
import { ACCEPTED_FILE_TYPES, type ScrubDemo } from './useScrubDemo';

export const COPY_FEEDBACK_MS = 1800;

export function PresetButtons({ demo, onChoose }: { demo: ScrubDemo; onChoose?: () => void }) {
  return (
    <div className="studio-presets" role="group" aria-label="Sample texts">
      {SAMPLE_PRESETS.map((preset) => (
        <button
          key={preset.id}
          type="button"
          className="btn"
          aria-pressed={demo.preset.id === preset.id && demo.fileName === null}
          onClick={() => {
            demo.choosePreset(preset);
            onChoose?.();
          }}
        >
          {preset.label}
        </button>
      ))}
    </div>
  );
}

export function GeneraliseBox({ demo }: { demo: ScrubDemo }) {
  return (
    <label className="studio-check">
      <input type="checkbox" checked={demo.generalise} onChange={(event) => demo.setGeneralise(event.target.checked)} />
      L5 Quasi-ID bands (CHF / Quarter)
    </label>
  );
}

export function GazetteerField({ demo, label = 'Custom organisation terms (comma-separated)' }: { demo: ScrubDemo; label?: string }) {
  const id = useId();
  return (
    <label htmlFor={id} className="studio-field">
      <span className="eyebrow">{label}</span>
      <input id={id} className="studio-input" value={demo.gazetteerText} onChange={(event) => demo.setGazetteerText(event.target.value)} />
    </label>
  );
}

export function RawEditor({ demo, label, onEdit }: { demo: ScrubDemo; label: string; onEdit?: () => void }) {
  const id = useId();
  const onDrop = (event: DragEvent<HTMLTextAreaElement>) => {
    const file = event.dataTransfer.files[0];
    if (!file) return;
    event.preventDefault();
    void demo.loadFile(file);
  };
  return (
    <label htmlFor={id} className="studio-field">
      <span className="eyebrow">{label}</span>
      <textarea
        id={id}
        className="raw-editor"
        spellCheck={false}
        value={demo.text}
        onDrop={onDrop}
        onChange={(event) => {
          demo.setText(event.target.value);
          onEdit?.();
        }}
      />
    </label>
  );
}

export function FileChooser({ demo }: { demo: ScrubDemo }) {
  const id = useId();
  return (
    <label htmlFor={id} className="btn btn--ghost studio-file">
      Sanitize local file (.env / .json / .txt)
      <input
        id={id}
        type="file"
        className="studio-file__input"
        accept={ACCEPTED_FILE_TYPES.join(',')}
        onChange={(event) => {
          const file = event.target.files?.[0];
          if (file) void demo.loadFile(file);
          event.target.value = '';
        }}
      />
    </label>
  );
}

export function KeyFigures({ demo }: { demo: ScrubDemo }) {
  const tiles = [
    { label: 'Run Latency', value: `${demo.result.elapsedMs.toFixed(1)} ms` },
    { label: 'Spans Scrubbed', value: `${demo.result.spans.length} tokens` },
    { label: 'Statutes Kept', value: `${demo.result.keptCitations.length} public` },
  ];
  return <KpiTiles className="studio-kpis" tiles={tiles} />;
}

/** Copies through the browser clipboard; the button shows "Copied" for a moment. */
export function CopyScrubbedButton({ demo }: { demo: ScrubDemo }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(demo.result.scrubbedText);
      demo.setMessage(`Copied scrubbed output (${demo.result.spans.length} tokens · ${demo.result.elapsedMs.toFixed(1)} ms)`);
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPY_FEEDBACK_MS);
    } catch {
      demo.setMessage('The browser refused the clipboard.');
    }
  };
  return (
    <button type="button" className="btn btn--primary" data-copied={copied} onClick={() => void copy()}>
      {copied ? 'Copied' : 'Copy scrubbed output'}
    </button>
  );
}

export function StatusLine({ text }: { text: string }) {
  return (
    <p className="studio-status" role="status">
      {text}
    </p>
  );
}
