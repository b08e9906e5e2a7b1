import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SAMPLE_PRESETS } from '../../shared/samplePresets';
import { ConceptsView } from './ConceptsView';
import { StudioView } from './StudioView';
import { COPY_FEEDBACK_MS } from './DemoControls';
import { DEMO_ROWS, customRow } from './DestinationMatrix';
import { exportFileName, isAcceptedFile, parseGazetteer } from './useScrubDemo';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function showStudio() {
  const onOpenConcepts = vi.fn();
  render(
    <StudioView theme="light" appearance="light" onChooseTheme={vi.fn()} onToggleTheme={vi.fn()} onOpenConcepts={onOpenConcepts} />,
  );
  return { onOpenConcepts };
}

describe('page helpers', () => {
  it.each([
    { name: 'a domain', text: 'chat.example.com', action: 'pseudonymise', surface: 'Browser Tab / Bundle Rule', latency: '3.8 ms' },
    { name: 'an app name', text: 'Notes', action: 'passthrough', surface: 'macOS App Rule', latency: '0.0 ms' },
  ] as const)('a custom row for $name', ({ text, action, surface, latency }) => {
    expect(customRow(DEMO_ROWS, text, action, 5)).toMatchObject({ id: 'custom-5', surface, latency, source: 'Custom User Policy (NativeIPC)' });
  });

  it('gives a row added in the same millisecond its own id', () => {
    const first = customRow(DEMO_ROWS, 'a.b', 'ocr_mask', 7);
    expect(customRow([...DEMO_ROWS, first], 'c.d', 'ocr_mask', 7).id).toBe('custom-7-2');
  });

  it.each([
    { file: 'prod.env', preset: 'dev-env', name: 'safe-prod.env' },
    { file: null, preset: 'dev-env', name: 'quivra-dev-env.txt' },
  ])('exports as $name', ({ file, preset, name }) => {
    expect(exportFileName(file, preset)).toBe(name);
  });

  it.each([
    { name: 'notes.MD', accepted: true },
    { name: 'config.yml', accepted: true },
    { name: 'image.png', accepted: false },
  ])('accepts $name: $accepted', ({ name, accepted }) => {
    expect(isAcceptedFile(name)).toBe(accepted);
  });

  it('splits the custom terms at commas and drops empties', () => {
    expect(parseGazetteer(' Muster AG ,, Projekt X ,')).toEqual(['Muster AG', 'Projekt X']);
  });
});

describe('studio page', () => {
  it('shows the badge and scrubs the first sample', () => {
    showStudio();
    expect(screen.getByText('LOCAL ONLY · 0 B EGRESS')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: /\[IBAN_1\]/ }).length).toBeGreaterThan(0);
  });

  it('walks the shred through its three stages, with Cancel only in the second', () => {
    showStudio();
    const stageButton = () => screen.getByRole('button', { name: /^(Stage|Vault Shredded)/ });
    const cancel = () => screen.queryByRole('button', { name: 'Cancel' });
    expect(stageButton().textContent).toMatch(/^Stage 1: Arm Crypto-Shred \(\d+\)$/);
    expect(cancel()).toBeNull();
    fireEvent.click(stageButton());
    expect(stageButton().textContent).toMatch(/^Stage 2: Zeroize \d+ Keys$/);
    fireEvent.click(cancel() as HTMLElement);
    expect(stageButton().textContent).toMatch(/^Stage 1/);
    fireEvent.click(stageButton());
    fireEvent.click(stageButton());
    expect(stageButton().textContent).toBe('Vault Shredded · Re-allocate');
    expect(cancel()).toBeNull();
    expect(screen.getByText('No reversible entities detected in the current buffer.')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('SessionVault zeroized (crypto_shred · HTTP 410 Gone)');
  });

  it('restores reply tokens only while local rehydration is on', () => {
    showStudio();
    const withheld = () => screen.getByText(/^LinkCtx withheld: /).textContent;
    expect(withheld()).toBe('LinkCtx withheld: 2 link exfil tokens');
    fireEvent.click(screen.getByRole('button', { name: 'Local Rehydrate: ON (⌘⌥V)' }));
    expect(withheld()).toBe('LinkCtx withheld: 0 link exfil tokens');
  });

  it('loads a preset and says so', () => {
    showStudio();
    const preset = SAMPLE_PRESETS[2];
    fireEvent.click(screen.getByRole('button', { name: preset?.label }));
    expect(screen.getByRole('status').textContent).toBe(`Loaded ${preset?.label} · ${preset?.profile}`);
  });

  it('shows the copied state for a moment after copying', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    showStudio();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy scrubbed output' }));
    });
    expect(writeText).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Copied' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(COPY_FEEDBACK_MS - 1));
    expect(screen.queryByRole('button', { name: 'Copied' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('button', { name: 'Copy scrubbed output' })).toBeTruthy();
  });

  it('sets and clears the text scale on the document', () => {
    const { unmount } = render(
      <StudioView theme="light" appearance="light" onChooseTheme={vi.fn()} onToggleTheme={vi.fn()} onOpenConcepts={vi.fn()} />,
    );
    const root = document.documentElement;
    expect(root.getAttribute('data-scale')).toBe('base');
    fireEvent.click(screen.getByRole('button', { name: 'Larger text' }));
    expect(root.getAttribute('data-scale')).toBe('lg');
    unmount();
    expect(root.hasAttribute('data-scale')).toBe(false);
  });

  it.each([
    { name: 'a long log file is cut', file: new File(['x'.repeat(130_000)], 'big.log'), length: 120_000, message: 'Sanitized big.log locally in RAM · 0 bytes uploaded' },
    { name: 'an image is refused', file: new File(['x'], 'photo.png'), length: null, message: 'Only .txt .env .json .yaml .yml .csv .md .log files are read.' },
  ])('reads a chosen file: $name', async ({ file, length, message }) => {
    showStudio();
    const editor = screen.getByRole('textbox', { name: 'Raw clipboard (drop a file here)' }) as HTMLTextAreaElement;
    const before = editor.value;
    fireEvent.change(screen.getByLabelText('Sanitize local file (.env / .json / .txt)'), { target: { files: [file] } });
    // Scanning 120,000 characters in jsdom takes most of a second alone; a loaded machine takes longer.
    await screen.findByText(message, undefined, { timeout: 10_000 });
    expect(editor.value.length).toBe(length ?? before.length);
  });

  it('adds a destination row with the action chosen', () => {
    showStudio();
    fireEvent.change(screen.getByPlaceholderText('Add domain or bundle ID...'), { target: { value: 'notes.example.com' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Action for the new destination' }), { target: { value: 'fail_closed' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add rule' }));
    expect(screen.getByRole('status').textContent).toBe('Added rule for notes.example.com (Fail-Closed Block (Art. 5))');
    expect(screen.getByRole('combobox', { name: 'Action for notes.example.com' })).toBeTruthy();
  });
});

describe('concept pages', () => {
  it.each([
    { concept: 'a', shows: '01 · RAW CLIPBOARD (STAYS ON MAC)' },
    { concept: 'b', shows: 'Edit raw clipboard' },
    { concept: 'c', shows: /^Scrubbed stream · \d+ redacted · \d+ kept$/ },
  ] as const)('concept $concept draws its own stage', ({ concept, shows }) => {
    const onChooseConcept = vi.fn();
    render(
      <ConceptsView concept={concept} theme="dark" appearance="dark" onChooseConcept={onChooseConcept} onOpenStudio={vi.fn()} onToggleTheme={vi.fn()} />,
    );
    const bar = screen.getByRole('navigation', { name: 'Concepts' });
    const pressed = within(bar).getAllByRole('button', { pressed: true }).map((button) => button.textContent);
    expect(pressed).toContainEqual(expect.stringMatching(new RegExp(`^${concept.toUpperCase()} `)));
    expect(screen.getAllByText(shows).length).toBeGreaterThan(0);
  });

  it('undoes and shreds the composer of concept B', () => {
    render(<ConceptsView concept="b" theme="dark" appearance="dark" onChooseConcept={vi.fn()} onOpenStudio={vi.fn()} onToggleTheme={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: 'Undo ⌘Z' }));
    expect(screen.getByText('Shield bypassed once for this paste')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Re-apply Shield' }));
    fireEvent.click(screen.getByRole('button', { name: 'Shred Vault' }));
    expect(screen.getByText('Session vault crypto-shredded · Placeholders are now irreversible')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Restore Demo Vault' })).toBeTruthy();
  });
});
