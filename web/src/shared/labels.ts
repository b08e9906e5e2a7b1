// Label lists shared by every view.

import type { OperatingMode, PolicyId } from '../api/types';

export const TIER_TOGGLES = [
  { settingsKey: 'tier1PrimeEnabled', label: 'Prime', traceKey: 'tier1' },
  { settingsKey: 'tier2GlinerEnabled', label: 'GLiNER2', traceKey: 'tier2' },
  { settingsKey: 'tier3LlmEnabled', label: 'LFM3', traceKey: 'tier3' },
] as const;

export const OPERATING_MODES: ReadonlyArray<{ value: OperatingMode; label: string }> = [
  { value: 'shortcut', label: 'Mode 1 · Shortcuts' },
  { value: 'clipboard_manager', label: 'Mode 2 · Clipboard manager' },
  { value: 'kel_companion', label: 'Mode 3 · Companion' },
];

// Also the choices of a destination rule's action: route actions have the same four values.
export const POLICIES: ReadonlyArray<{ value: PolicyId; label: string }> = [
  { value: 'pseudonymise', label: 'Replace private details' },
  { value: 'passthrough', label: 'Passthrough' },
  { value: 'ocr_mask', label: 'Mask text and screenshots' },
  { value: 'fail_closed', label: 'Block sensitive text' },
];
