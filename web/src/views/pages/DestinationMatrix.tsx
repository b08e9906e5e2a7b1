// A page-local demo of destination routing: rows whose action can be changed, and a form that adds
// one. It is unrelated to the preview's rule list.

import { useId, useRef, useState } from 'react';
import type { RouteAction } from '../../api/types';

export const ACTION_LABELS: Record<RouteAction, string> = {
  passthrough: 'Passthrough (0 friction)',
  pseudonymise: 'Pseudonymise + Vault',
  ocr_mask: 'Text + OCR Screenshot Mask',
  fail_closed: 'Fail-Closed Block (Art. 5)',
};

export interface MatrixRow {
  id: string;
  destination: string;
  surface: string;
  source: string;
  action: RouteAction;
  latency: string;
}

export const DEMO_ROWS: readonly MatrixRow[] = [
  { id: 'local-chat', destination: 'VESKA Local Chat', surface: 'macOS App', source: 'Bundle ID', action: 'passthrough', latency: '0.0 ms' },
  { id: 'ai-browser', destination: 'Hosted AI chats (browser)', surface: 'Browser Tab', source: 'Domain Match', action: 'pseudonymise', latency: '4.1 ms' },
  { id: 'workspace', destination: 'Team chat · #external-advisory', surface: 'Desktop App', source: 'Bundle ID + Screenshot Gate', action: 'ocr_mask', latency: '11.4 ms' },
  { id: 'banking-ai', destination: 'External AI (banking profile)', surface: 'Desktop App', source: 'Fail-Closed Profile', action: 'fail_closed', latency: '6.8 ms' },
];

/** A new row; a millisecond already used gets a suffix, so rows never share an id. */
export function customRow(rows: readonly MatrixRow[], text: string, action: RouteAction, nowMs: number): MatrixRow {
  const base = `custom-${nowMs}`;
  const ids = new Set(rows.map((row) => row.id));
  let id = base;
  for (let n = 2; ids.has(id); n += 1) id = `${base}-${n}`;
  return {
    id,
    destination: text,
    surface: text.includes('.') ? 'Browser Tab / Bundle Rule' : 'macOS App Rule',
    source: 'Custom User Policy (NativeIPC)',
    action,
    latency: action === 'passthrough' ? '0.0 ms' : '3.8 ms',
  };
}

const ACTIONS = Object.keys(ACTION_LABELS) as RouteAction[];

function ActionSelect({ value, label, onChange }: { value: RouteAction; label: string; onChange: (action: RouteAction) => void }) {
  return (
    <select aria-label={label} value={value} onChange={(event) => onChange(event.target.value as RouteAction)}>
      {ACTIONS.map((action) => (
        <option key={action} value={action}>
          {ACTION_LABELS[action]}
        </option>
      ))}
    </select>
  );
}

export function DestinationMatrix({ onMessage, now = Date.now }: { onMessage: (text: string) => void; now?: () => number }) {
  const [rows, setRows] = useState<MatrixRow[]>(() => DEMO_ROWS.map((row) => ({ ...row })));
  const [draft, setDraft] = useState('');
  const [draftAction, setDraftAction] = useState<RouteAction>('pseudonymise');
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const inputId = useId();

  const add = () => {
    const text = draft.trim();
    if (text === '') return;
    const row = customRow(rowsRef.current, text, draftAction, now());
    setRows([...rowsRef.current, row]);
    setDraft('');
    onMessage(`Added rule for ${text} (${ACTION_LABELS[draftAction]})`);
  };

  return (
    <div className="matrix-list">
      {rows.map((row) => (
        <div key={row.id} className="matrix-row" data-action={row.action}>
          <div className="matrix-row__top">
            <strong>{row.destination}</strong>
            <ActionSelect
              value={row.action}
              label={`Action for ${row.destination}`}
              onChange={(action) => setRows(rowsRef.current.map((other) => (other.id === row.id ? { ...other, action } : other)))}
            />
          </div>
          <dl className="matrix-facts">
            <div>
              <dt className="eyebrow">Surface</dt>
              <dd>{row.surface}</dd>
            </div>
            <div>
              <dt className="eyebrow">Detection</dt>
              <dd>{row.source}</dd>
            </div>
            <div>
              <dt className="eyebrow">Action</dt>
              <dd>{ACTION_LABELS[row.action]}</dd>
            </div>
            <div>
              <dt className="eyebrow">Added latency</dt>
              <dd className="tabular">{row.latency}</dd>
            </div>
          </dl>
        </div>
      ))}
      <form
        className="matrix-add"
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <label htmlFor={inputId} className="eyebrow">
          New destination
        </label>
        <input id={inputId} className="studio-input" placeholder="Add domain or bundle ID..." value={draft} onChange={(event) => setDraft(event.target.value)} />
        <ActionSelect value={draftAction} label="Action for the new destination" onChange={setDraftAction} />
        <button type="submit" className="btn">
          Add rule
        </button>
      </form>
    </div>
  );
}
