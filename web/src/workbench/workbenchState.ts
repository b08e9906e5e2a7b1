// Everything the main window shows, held in page memory only. Both layouts draw this one record.

import type {
  ClipboardActionResponse,
  ClipboardHistoryDto,
  DesktopStatus,
  EngineId,
  HistoryKind,
  LocalEnginesOverview,
  RouteAction,
  SanitizeResponse,
  VaultItemMeta,
} from '../api/types';
import { FIRST_PRESET, SAMPLE_GAZETTEER_TERMS } from '../shared/samplePresets';

export type SectionId = 'shield' | 'history' | 'vault' | 'rules' | 'receipt';
export type HistoryFilter = 'all' | 'pinned' | HistoryKind;

/** A scan answer with the editor text it was computed from (none once replaced from elsewhere). */
export interface ScanResult extends SanitizeResponse {
  workspaceInput: string | null;
}

export interface RestoreResult {
  text: string;
  restoredCount: number;
  withheldInLinks: number;
  refusedShredded: boolean;
}

/** A refused engine command, kept beside that engine's controls until its next command. */
export interface EngineFailure {
  id: EngineId;
  text: string;
}

export interface NewRuleForm {
  label: string;
  pattern: string;
  action: RouteAction;
}

export interface WorkbenchState {
  section: SectionId;
  railCollapsed: boolean;
  status: DesktopStatus | null;
  /** The first status was refused: the view shows the host's error in its place. */
  startFailed: boolean;
  engines: LocalEnginesOverview | null;
  engineFailure: EngineFailure | null;
  selectedPreset: string;
  editorText: string;
  fileName: string | null;
  scanResult: ScanResult | null;
  scanning: boolean;
  stageLabel: string | null;
  scanError: string | null;
  vault: VaultItemMeta[];
  history: ClipboardHistoryDto[];
  message: string | null;
  clipboardResult: ClipboardActionResponse | null;
  savingSettings: boolean;
  copiedKey: string | null;
  historySearch: string;
  historyFilter: HistoryFilter;
  gazetteerField: string;
  replyText: string;
  restoreResult: RestoreResult | null;
  /** Why the last local rehydration was refused, shown beside its button. */
  restoreError: string | null;
  shredArmed: boolean;
  newRule: NewRuleForm;
  receipt: string;
}

export function initialWorkbenchState(hostPresent: boolean): WorkbenchState {
  return {
    section: 'shield',
    railCollapsed: false,
    status: null,
    startFailed: false,
    engines: null,
    engineFailure: null,
    selectedPreset: FIRST_PRESET.id,
    // Inside the desktop windows the editor starts empty rather than flashing the demo text.
    editorText: hostPresent ? '' : FIRST_PRESET.text,
    fileName: null,
    scanResult: null,
    scanning: false,
    stageLabel: null,
    scanError: null,
    vault: [],
    history: [],
    message: null,
    clipboardResult: null,
    savingSettings: false,
    copiedKey: null,
    historySearch: '',
    historyFilter: 'all',
    gazetteerField: SAMPLE_GAZETTEER_TERMS.join(', '),
    replyText: FIRST_PRESET.aiReply,
    restoreResult: null,
    restoreError: null,
    shredArmed: false,
    newRule: { label: '', pattern: '', action: 'pseudonymise' },
    receipt: '',
  };
}
