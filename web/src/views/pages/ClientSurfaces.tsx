// Four planned client surfaces, one selectable card each, with a command to copy.

import { useState } from 'react';

interface Surface {
  id: string;
  title: string;
  summary: string;
  paths: string[];
  command: string;
}

const SURFACES: readonly Surface[] = [
  {
    id: 'extension',
    title: 'Browser extension',
    summary: 'Scrubs text pasted into chat pages before the page sees it.',
    paths: ['clients/extension/manifest.json', 'clients/extension/src/paste-guard.ts'],
    command: 'npm run build --workspace clients/extension',
  },
  {
    id: 'desktop',
    title: 'Native desktop application',
    summary: 'Watches the clipboard, keeps the vault in memory and rehydrates on copy.',
    paths: ['desktop/src/app/', 'desktop/src/clipboard/'],
    command: 'cmake --preset release && cmake --build --preset release',
  },
  {
    id: 'companion',
    title: 'Companion integration',
    summary: 'Lets a local assistant ask for scrubs over a socket owned by the user.',
    paths: ['desktop/src/ipc_socket/'],
    command: 'quivra --companion-socket ~/.quivra/quivra.sock',
  },
  {
    id: 'engine',
    title: 'Local engine and daemon',
    summary: 'Optional local models on the loopback interface for names and context.',
    paths: ['~/.quivra/engines/'],
    command: 'quivra-engine serve --host 127.0.0.1 --port 8192',
  },
];

export function ClientSurfaces() {
  const [selected, setSelected] = useState(SURFACES[0]?.id ?? '');
  const [copied, setCopied] = useState('');
  return (
    <div className="studio-surfaces">
      {SURFACES.map((surface) => (
        <div key={surface.id} className="qv-card studio-surface" data-selected={selected === surface.id}>
          <button type="button" className="studio-surface__pick" aria-pressed={selected === surface.id} onClick={() => setSelected(surface.id)}>
            <strong>{surface.title}</strong>
          </button>
          <p>{surface.summary}</p>
          <ul className="mono studio-muted">
            {surface.paths.map((path) => (
              <li key={path}>{path}</li>
            ))}
          </ul>
          <div className="studio-row">
            <code className="mono studio-command">{surface.command}</code>
            <button
              type="button"
              className="btn btn--ghost"
              aria-label={`Copy the command for ${surface.title}`}
              onClick={() => {
                void navigator.clipboard?.writeText(surface.command).then(() => setCopied(surface.id), () => setCopied(''));
              }}
            >
              {copied === surface.id ? 'Copied' : 'Copy'}
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}
