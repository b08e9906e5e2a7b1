// The default page in an ordinary browser: the in-page engine on sample texts or a local file,
// a routing demo, local rehydration with a shred control, and the planned client surfaces.

import { useEffect, useState } from 'react';
import { ThemeToggle } from '../../shared/ThemeToggle';
import { isDarkTheme } from '../../shared/themes';
import { BrandShieldIcon } from '../../icons/icons';
import { SpanChips } from '../../preview/SpanChips';
import {
  CopyScrubbedButton,
  FileChooser,
  GazetteerField,
  GeneraliseBox,
  KeyFigures,
  PresetButtons,
  RawEditor,
  StatusLine,
} from './DemoControls';
import { DestinationMatrix } from './DestinationMatrix';
import { RehydratedText, ShredControl, VaultLedger, rehydrateReply, type ShredStage } from './RehydratePanel';
import { ClientSurfaces } from './ClientSurfaces';
import { exportFileName, useScrubDemo } from './useScrubDemo';
import { ThemeSelect } from '../../shared/ThemeSelect';
import type { StudioViewProps } from '../viewProps';

const SECTIONS = [
  ['studio-workbench', '01 Workbench'],
  ['studio-rules', '02 Destination Rules'],
  ['studio-rehydrate', '03 Rehydrate & Vault'],
  ['studio-surfaces', '04 Chrome · macOS · KEL'],
] as const;

function useTextScale(): [boolean, () => void] {
  const [large, setLarge] = useState(false);
  useEffect(() => {
    document.documentElement.setAttribute('data-scale', large ? 'lg' : 'base');
  }, [large]);
  useEffect(() => () => document.documentElement.removeAttribute('data-scale'), []);
  return [large, () => setLarge((value) => !value)];
}

function downloadText(text: string, name: string): void {
  const address = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = address;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(address), 0);
}

export function StudioView(props: StudioViewProps) {
  const { theme, appearance, onChooseTheme, onToggleTheme, onOpenConcepts } = props;
  const demo = useScrubDemo();
  const [large, toggleScale] = useTextScale();
  const [rehydrateOn, setRehydrateOn] = useState(true);
  const [shred, setShred] = useState<ShredStage>('armed');
  const vault = shred === 'shredded' ? [] : demo.result.vaultItems;
  const rehydrated = rehydrateReply(demo.preset.aiReply, vault, rehydrateOn);
  const resetShred = () => setShred('armed');

  return (
    <div className="studio">
      <header className="studio-header">
        <div className="studio-header__inner">
          <div className="studio-brand">
            <BrandShieldIcon size={20} />
            <h1 className="studio-brand__name">Quivra</h1>
            <span className="studio-badge mono">LOCAL ONLY · 0 B EGRESS</span>
          </div>
          <nav className="studio-nav" aria-label="Sections">
            {SECTIONS.map(([id, label]) => (
              <a key={id} className="studio-nav__link" href={`#${id}`}>
                {label}
              </a>
            ))}
          </nav>
          <div className="studio-tools">
            <button type="button" className="btn btn--ghost" onClick={onOpenConcepts}>
              /concepts
            </button>
            <button type="button" className="btn btn--ghost" aria-pressed={large} aria-label="Larger text" onClick={toggleScale}>
              aA
            </button>
            <ThemeSelect label="Theme" theme={theme} onChooseTheme={onChooseTheme} />
            <ThemeToggle className="btn btn--ghost" dark={isDarkTheme(theme, appearance)} onToggle={onToggleTheme} />
          </div>
        </div>
      </header>

      <main className="studio-main">
        <section id="studio-workbench" className="studio-section" aria-labelledby="studio-workbench-title">
          <p className="eyebrow">01 Workbench</p>
          <h2 id="studio-workbench-title">Scrub a text before it leaves the machine</h2>
          <p className="studio-lead">Everything on this page runs inside the browser tab. Nothing is uploaded.</p>
          <PresetButtons demo={demo} onChoose={resetShred} />
          <div className="studio-options">
            <GeneraliseBox demo={demo} />
            <GazetteerField demo={demo} />
          </div>
          <div className="split-panes">
            <div className="qv-card studio-pane">
              <RawEditor demo={demo} label="Raw clipboard (drop a file here)" onEdit={() => shred === 'shredded' && resetShred()} />
              <FileChooser demo={demo} />
            </div>
            <div className="qv-card studio-pane">
              <span className="eyebrow">Safe egress · {demo.preset.targetApp}</span>
              <SpanChips rawText={demo.text} result={demo.result} />
            </div>
          </div>
          <KeyFigures demo={demo} />
          <div className="studio-row">
            <CopyScrubbedButton demo={demo} />
            <button
              type="button"
              className="btn"
              onClick={() => {
                downloadText(demo.result.scrubbedText, exportFileName(demo.fileName, demo.preset.id));
                demo.setMessage('Exported scrubbed file locally');
              }}
            >
              Export scrubbed .txt
            </button>
          </div>
          <StatusLine text={demo.message} />
        </section>

        <section id="studio-rules" className="studio-section" aria-labelledby="studio-rules-title">
          <p className="eyebrow">02 Destination Rules</p>
          <h2 id="studio-rules-title">Each destination gets its own action</h2>
          <DestinationMatrix onMessage={demo.setMessage} />
        </section>

        <section id="studio-rehydrate" className="studio-section" aria-labelledby="studio-rehydrate-title">
          <p className="eyebrow">03 Rehydrate & Vault</p>
          <h2 id="studio-rehydrate-title">Real values come back only on this machine</h2>
          <button type="button" className="btn" aria-pressed={rehydrateOn} onClick={() => setRehydrateOn((on) => !on)}>
            {rehydrateOn ? 'Local Rehydrate: ON (⌘⌥V)' : 'Local Rehydrate: OFF'}
          </button>
          <div className="split-panes">
            <div className="qv-card studio-pane">
              <span className="eyebrow">AI reply (tokens only)</span>
              <div className="mono studio-reply">{demo.preset.aiReply}</div>
            </div>
            <div className="qv-card studio-pane">
              <span className="eyebrow">Rehydrated locally</span>
              <RehydratedText segments={rehydrated.segments} />
              <p className="studio-muted">LinkCtx withheld: {rehydrated.withheldCount} link exfil tokens</p>
            </div>
          </div>
          <ShredControl stage={shred} keys={demo.result.vaultItems.length} onStage={setShred} onMessage={demo.setMessage} />
          <VaultLedger vault={vault} />
        </section>

        <section id="studio-surfaces" className="studio-section" aria-labelledby="studio-surfaces-title">
          <p className="eyebrow">04 Chrome · macOS · KEL</p>
          <h2 id="studio-surfaces-title">Where the shield will run</h2>
          <ClientSurfaces />
        </section>
      </main>
    </div>
  );
}
