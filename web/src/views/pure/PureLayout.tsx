import { useEffect, useMemo, useRef, useState } from 'react';
import { LayersIcon, LockIcon, MoonIcon, SunIcon } from '../../icons/icons';
import type { LayoutProps } from '../desktop/layoutProps';
import { createPureAdapters } from './pureAdapters';
import {
  clipboardHeading,
  DEFAULT_TIER_SET,
  isBlank,
  pillLabel,
  protectPatch,
  pureFlags,
  pureSection,
  PURE_SECTIONS,
  tiersWorthRemembering,
  UNREDACT_PATCH,
  type PureSection,
  type TierSet,
} from './pureModel';
import type { PurePanelProps } from './pureProps';
import { HistoryPanel } from './HistoryPanel';
import { SettingsPanel } from './SettingsPanel';
import { OnboardingWizard } from './OnboardingWizard';
import { ShieldPanel } from './ShieldPanel';
import { StatusPill } from './StatusPill';
import { shouldAutoOpen, wizardDone } from './wizardModel';
import { VaultPanel } from './VaultPanel';
import { usePageShortcut, PreviewAlerts } from './previewExtras';
import { useEngineScroll } from './useEngineScroll';
import { pageReadyMark } from '../../shared/pageReady';

export const NOTICE_MS = 5500;

const SECTION_LINES: Record<PureSection, string> = {
  shield: 'Sensitive details are replaced as you type.',
  history: 'Find and reuse clips from this session.',
  vault: 'Private values stay in memory for this session.',
  settings: 'Choose how Quivra handles your clipboard.',
};

/** The default theme's workspace: four sections over the shared workbench. */
export function PureLayout(props: LayoutProps) {
  const { workbench, appearance, onToggleTheme, onChooseTheme } = props;
  const { state, ops, hostPresent } = workbench;
  const { status } = state;
  const chooseTheme = useRef(onChooseTheme);
  chooseTheme.current = onChooseTheme;
  const adapters = useMemo(() => createPureAdapters(ops, (theme) => chooseTheme.current(theme)), [ops]);

  const remembered = useRef<TierSet>(DEFAULT_TIER_SET);
  const seen = tiersWorthRemembering(status);
  if (seen) remembered.current = seen;

  const [enginesOpen, setEnginesOpen] = useState(false);
  const [scrollRequests, setScrollRequests] = useState(0);
  const [wizardOpen, setWizardOpen] = useState(false);
  const [wizardDecided, setWizardDecided] = useState(false);
  const { engines } = state;

  // Once per mount, as soon as both the status and the engines are known. Decided and opened in
  // one render, so the page is never marked ready a frame before its dialog.
  useEffect(() => {
    if (wizardDecided || !status || !engines) return;
    setWizardDecided(true);
    const open = shouldAutoOpen({ query: window.location.search, hostPresent, done: wizardDone(), status, engines });
    if (open) setWizardOpen(true);
  }, [wizardDecided, status, engines, hostPresent]);
  useEngineScroll(enginesOpen, scrollRequests);

  const result = isBlank(state.editorText) ? null : state.scanResult;
  const stale = !isBlank(state.editorText) && result?.workspaceInput !== state.editorText;
  const flags = pureFlags({
    status,
    result,
    scanning: state.scanning,
    scanError: state.scanError,
    savingSettings: state.savingSettings,
    stale,
  });

  // The notice leaves 5.5 s after its text last changed; the same text again does not restart it.
  useEffect(() => {
    if (state.message === null) return;
    const timer = setTimeout(() => adapters.notify(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [state.message, adapters]);

  usePageShortcut(!hostPresent, adapters);

  const section = pureSection(state.section);
  const dark = appearance === 'dark';
  const label = pillLabel(status);
  const shredded = !!status?.vaultShredded;
  const pillOff = !status || state.savingSettings || shredded;
  const toProtected = flags.unredacted || !status?.shieldArmed;
  const panelProps: PurePanelProps = { workbench, adapters, flags, stale };

  const clip = state.clipboardResult;
  const clipHeading = clip ? clipboardHeading(clip, flags.unredacted) : '';

  let line = SECTION_LINES[section];
  if (section === 'shield' && flags.outputBlocked) line = 'Protection has blocked this output.';
  else if (section === 'shield' && flags.unredacted) line = 'Protection is off. Your text stays unredacted.';

  return (
    <div className="pure" {...pageReadyMark(wizardDecided || state.startFailed)}>
      <header className="pure-header">
        <div className="pure-identity">
          <span className="pure-brand">
            <span className="pure-mark">
              <LayersIcon size={17} />
            </span>
            Quivra
          </span>
          <StatusPill
            label={label}
            active={label === 'Protected'}
            warning={flags.unredacted && !shredded}
            disabled={pillOff}
            hint={toProtected ? 'Switch to Protected mode' : 'Switch to Unredacted mode'}
            onClick={() => {
              if (!status) return;
              void adapters.act(() => adapters.patch(toProtected ? protectPatch(status, remembered.current) : UNREDACT_PATCH));
            }}
          />
        </div>
        <nav className="pure-segments" aria-label="Workspace navigation">
          {PURE_SECTIONS.map((entry) => (
            <button
              key={entry.id}
              type="button"
              aria-current={entry.id === section ? 'page' : undefined}
              onClick={() => adapters.selectSection(entry.id)}
            >
              {entry.label}
            </button>
          ))}
        </nav>
        <button
          type="button"
          className="pure-appearance-toggle"
          aria-pressed={dark}
          aria-label={dark ? 'Switch to light mode' : 'Switch to dark mode'}
          title={dark ? 'Light mode' : 'Dark mode'}
          onClick={onToggleTheme}
        >
          {dark ? <SunIcon size={17} /> : <MoonIcon size={17} />}
        </button>
      </header>

      <main className="pure-main">
        <div className="pure-title">
          <div>
            <h1>{section === 'shield' ? 'Workspace' : PURE_SECTIONS.find((entry) => entry.id === section)?.label}</h1>
            <p className="pure-muted">{line}</p>
          </div>
          {section === 'shield' && (
            <button type="button" className="pure-shortcut" onClick={() => void adapters.act(adapters.scrubNow)}>
              Scrub clipboard <kbd>{status?.safePasteShortcut || '⌘⇧V'}</kbd>
            </button>
          )}
        </div>

        {clip && (
          <section className="pure-clipboard" aria-labelledby="pure-clipboard-heading">
            <div className="pure-section-head">
              <h2 id="pure-clipboard-heading">{clipHeading}</h2>
              <button type="button" onClick={() => ops.set({ clipboardResult: null })}>
                Dismiss
              </button>
            </div>
            <p>{clip.summary}</p>
            {clip.sanitizedPreview && (
              // Long previews scroll inside the card, so the workspace stays in view.
              // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex -- a scroller is reached by keyboard
              <pre className="pure-clipboard-preview" tabIndex={0} aria-label="Scrubbed clipboard text">
                {clip.sanitizedPreview}
              </pre>
            )}
          </section>
        )}

        {section === 'shield' && (
          <ShieldPanel
            {...panelProps}
            remembered={remembered.current}
            enginesOpen={enginesOpen}
            onToggleEngines={() => {
              if (!enginesOpen) setScrollRequests((count) => count + 1);
              setEnginesOpen(!enginesOpen);
            }}
            onShowEngines={() => {
              setEnginesOpen(true);
              setScrollRequests((count) => count + 1);
            }}
          />
        )}
        {section === 'history' && <HistoryPanel {...panelProps} />}
        {section === 'vault' && <VaultPanel {...panelProps} />}
        {section === 'settings' && <SettingsPanel {...panelProps} onOpenWizard={() => setWizardOpen(true)} />}
      </main>

      {/* The notice has its own band below the page, so it never covers a control. The live
          region is always there, so screen readers announce each new text. */}
      <footer className="pure-foot">
        <div className="pure-notice" data-shown={state.message !== null || undefined}>
          <p role="status" className="pure-notice-text">
            {state.message}
          </p>
          {state.message !== null && (
            <button type="button" aria-label="Dismiss message" onClick={() => adapters.notify(null)}>
              Dismiss
            </button>
          )}
        </div>
        <span className="pure-foot-line">
          <LockIcon size={13} /> Processed on this device
        </span>
      </footer>
      {!hostPresent && <PreviewAlerts />}
      <OnboardingWizard
        open={wizardOpen}
        status={status}
        engines={engines}
        onClose={() => setWizardOpen(false)}
        install={ops.installEngine}
        start={ops.startEngine}
        patch={adapters.patch}
        act={adapters.act}
      />
    </div>
  );
}
