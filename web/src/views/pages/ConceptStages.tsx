// The three concept stages: each a short showcase over the in-page engine and the span chips.

import { useId, useState } from 'react';
import { SpanChips } from '../../preview/SpanChips';
import { SAMPLE_PRESETS } from '../../shared/samplePresets';
import { CopyScrubbedButton, GazetteerField, GeneraliseBox, KeyFigures, PresetButtons, RawEditor, StatusLine } from './DemoControls';
import { DestinationMatrix } from './DestinationMatrix';
import { RehydratedText, ShredControl, VaultLedger, rehydrateReply, type ShredStage } from './RehydratePanel';
import { useScrubDemo } from './useScrubDemo';

const PIPELINE_LAYERS = [
  'L1 · Invisible characters and Base64 unwrap',
  'L2 · Identifiers with checksums (IBAN, AHV, UID, cards)',
  'L3 · Secrets, keys and custom terms',
  'L4 · Names and coreference',
  'L5 · Amount and date bands',
  'L6 · Public citations kept verbatim',
  'L7 · Fail-closed destinations',
];

function lastPart(targetApp: string): string {
  return targetApp.split(' · ').pop() ?? targetApp;
}

export function EditorialStage() {
  const demo = useScrubDemo();
  return (
    <div className="concept-stage" data-concept="a">
      <h1>Paste anywhere. Leak nothing.</h1>
      <p className="studio-lead">Names, numbers and keys become placeholders before the text reaches a chat.</p>
      <PresetButtons demo={demo} />
      <GeneraliseBox demo={demo} />
      <div className="split-editorial">
        <div className="qv-card studio-pane">
          <RawEditor demo={demo} label="01 · RAW CLIPBOARD (STAYS ON MAC)" />
        </div>
        <div className="qv-card studio-pane">
          <span className="eyebrow">02 · SAFE EGRESS ({lastPart(demo.preset.targetApp)})</span>
          <SpanChips rawText={demo.text} result={demo.result} />
        </div>
      </div>
      <KeyFigures demo={demo} />
      <CopyScrubbedButton demo={demo} />
      <StatusLine text={demo.message} />
      <DestinationMatrix onMessage={demo.setMessage} />
    </div>
  );
}

type ComposerState = 'scrubbed' | 'undone' | 'shredded';

export function TactileStage() {
  const demo = useScrubDemo();
  const [showSource, setShowSource] = useState(false);
  const [composer, setComposer] = useState<ComposerState>('scrubbed');
  const [rehydrateOn, setRehydrateOn] = useState(true);
  const entities = new Set(demo.result.vaultItems.map((item) => item.placeholder)).size;
  const vault = composer === 'shredded' ? [] : demo.result.vaultItems;
  const rehydrated = rehydrateReply(demo.preset.aiReply, vault, rehydrateOn);
  return (
    <div className="concept-stage" data-concept="b">
      <h1>A paste that knows where it goes.</h1>
      <div className="qv-card studio-pane concept-window">
        <div className="studio-row">
          <span className="eyebrow">Paste into {demo.preset.targetApp}</span>
          <button type="button" className="btn btn--ghost" aria-expanded={showSource} onClick={() => setShowSource((shown) => !shown)}>
            {showSource ? 'Hide clipboard source' : 'Edit raw clipboard'}
          </button>
        </div>
        {showSource && <RawEditor demo={demo} label="Clipboard source" />}
        {composer === 'scrubbed' && (
          <>
            <SpanChips rawText={demo.text} result={demo.result} />
            <p className="studio-muted">
              Scrubbed {demo.result.spans.length} spans ({entities} entities) · {demo.result.elapsedMs.toFixed(1)} ms ·{' '}
              {demo.result.keptCitations.length} statutes kept
            </p>
          </>
        )}
        {composer === 'undone' && (
          <>
            <div className="mono studio-reply concept-danger">{demo.text}</div>
            <p className="studio-muted">Shield bypassed once for this paste</p>
          </>
        )}
        {composer === 'shredded' && (
          <>
            <div className="mono studio-reply">{demo.result.scrubbedText}</div>
            <p className="studio-muted">Session vault crypto-shredded · Placeholders are now irreversible</p>
          </>
        )}
        <div className="studio-row">
          <button type="button" className="btn" disabled={composer === 'shredded'} onClick={() => setComposer(composer === 'undone' ? 'scrubbed' : 'undone')}>
            {composer === 'undone' ? 'Re-apply Shield' : 'Undo ⌘Z'}
          </button>
          <button type="button" className="btn btn--danger" onClick={() => setComposer(composer === 'shredded' ? 'scrubbed' : 'shredded')}>
            {composer === 'shredded' ? 'Restore Demo Vault' : 'Shred Vault'}
          </button>
        </div>
      </div>
      <section className="qv-card studio-pane" aria-label="Rehydration">
        <button type="button" className="btn" aria-pressed={rehydrateOn} onClick={() => setRehydrateOn((on) => !on)}>
          {rehydrateOn ? 'Local Rehydrate: ON (⌘⌥V)' : 'Local Rehydrate: OFF'}
        </button>
        <RehydratedText segments={rehydrated.segments} />
      </section>
      <ol className="concept-layers">
        {PIPELINE_LAYERS.map((layer) => (
          <li key={layer}>{layer}</li>
        ))}
      </ol>
    </div>
  );
}

const CONSOLE_COMMANDS: ReadonlyArray<[string, string]> = [
  ['scan', 'Scan complete · buffer re-read from RAM'],
  ['verify', 'Checksums verified for every identifier'],
  ['export', 'Scrubbed stream ready for export'],
  ['shred', 'SessionVault zeroized (crypto_shred · HTTP 410 Gone)'],
];

export function ForensicStage() {
  const demo = useScrubDemo(1);
  const [shred, setShred] = useState<ShredStage>('armed');
  const [status, setStatus] = useState('Ready.');
  const corpusId = useId();
  const vault = shred === 'shredded' ? [] : demo.result.vaultItems;
  return (
    <div className="concept-stage" data-concept="c">
      <h1 className="mono">quivra · forensic console</h1>
      <div className="studio-row">
        <label htmlFor={corpusId} className="studio-field">
          <span className="eyebrow">Corpus</span>
          <select
            id={corpusId}
            value={demo.preset.id}
            onChange={(event) => {
              const next = SAMPLE_PRESETS.find((preset) => preset.id === event.target.value);
              if (next) demo.choosePreset(next);
            }}
          >
            {SAMPLE_PRESETS.map((preset) => (
              <option key={preset.id} value={preset.id}>
                Corpus: {preset.label}
              </option>
            ))}
          </select>
        </label>
        <span className="studio-badge mono" data-sensitive={demo.result.sensitive}>
          {demo.result.sensitive ? 'SENSITIVE' : 'ROUTINE'}
        </span>
      </div>
      <p className="mono studio-muted">
        {Object.entries(demo.result.layerCounts)
          .map(([layer, count]) => `${layer}:${count}`)
          .join('  ')}
      </p>
      <GazetteerField demo={demo} label="Gazetteer" />
      <div className="studio-row">
        <label className="studio-check">
          <input type="checkbox" checked={demo.nameRecognition} onChange={(event) => demo.setNameRecognition(event.target.checked)} />
          L4 GLiNER + Coref
        </label>
        <label className="studio-check">
          <input type="checkbox" checked={demo.generalise} onChange={(event) => demo.setGeneralise(event.target.checked)} />
          L5 Generalise
        </label>
      </div>
      <div className="split-console">
        <div className="qv-card studio-pane">
          <RawEditor demo={demo} label="Raw buffer" />
        </div>
        <div className="qv-card studio-pane">
          <span className="eyebrow">
            Scrubbed stream · {demo.result.spans.length} redacted · {demo.result.keptCitations.length} kept
          </span>
          <SpanChips rawText={demo.text} result={demo.result} />
        </div>
      </div>
      <div className="studio-row">
        {CONSOLE_COMMANDS.map(([name, line]) => (
          <button
            key={name}
            type="button"
            className="btn btn--ghost mono"
            onClick={() => {
              setStatus(line);
              if (name === 'shred') setShred('shredded');
            }}
          >
            {name}
          </button>
        ))}
      </div>
      <StatusLine text={status} />
      <ShredControl stage={shred} keys={demo.result.vaultItems.length} onStage={setShred} onMessage={setStatus} labels={{ done: 'Vault Zeroized · Re-allocate' }} />
      <VaultLedger vault={vault} />
    </div>
  );
}
