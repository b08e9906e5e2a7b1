import { useRef } from 'react';
import { SAMPLE_PRESETS } from '../../shared/samplePresets';
import type { PureAdapters } from './pureAdapters';

const FILE_TYPES = '.txt,.env,.json,.yaml,.yml,.csv,.md,.log';

interface ShieldSourcePaneProps {
  adapters: PureAdapters;
  text: string;
  fileName: string | null;
  editorOff: boolean;
  inputsOff: boolean;
}

/** The original text, with its samples and file picker. */
export function ShieldSourcePane({ adapters, text, fileName, editorOff, inputsOff }: ShieldSourcePaneProps) {
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <div className="pure-pane">
      <div className="pure-pane-title">
        <label htmlFor="pure-editor">Original</label>
      </div>
      <textarea
        id="pure-editor"
        className="pure-editor"
        placeholder="Paste or type your text here…"
        spellCheck={false}
        value={text}
        disabled={editorOff}
        onChange={(event) => adapters.edit(event.target.value)}
      />
      <div className="pure-pane-tools">
        <select
          aria-label="Load a sample"
          value=""
          disabled={inputsOff}
          onChange={(event) => void adapters.sample(event.target.value)}
        >
          <option value="" disabled>
            Samples
          </option>
          {SAMPLE_PRESETS.map((preset) => (
            <option key={preset.id} value={preset.id}>
              {preset.label}
            </option>
          ))}
        </select>
        <button type="button" disabled={inputsOff} onClick={() => fileInput.current?.click()}>
          Open file
        </button>
        <input
          ref={fileInput}
          type="file"
          hidden
          accept={FILE_TYPES}
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = '';
            if (file) void adapters.file(file);
          }}
        />
        {fileName && <span className="pure-muted">{fileName}</span>}
      </div>
    </div>
  );
}
