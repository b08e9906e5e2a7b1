import { useState } from 'react';
import type { ShieldSettingsPatch } from '../../api/types';
import { splitNames } from './pureModel';

interface SettingsNamesGroupProps {
  saved: readonly string[];
  saving: boolean;
  patch: (change: ShieldSettingsPatch) => void;
}

/** The user's own private names, edited as one comma-separated line. */
export function SettingsNamesGroup({ saved, saving, patch }: SettingsNamesGroupProps) {
  const [names, setNames] = useState(() => saved.join(', '));
  return (
    <details>
      <summary>Custom private names</summary>
      <div className="pure-rule-form">
        <input
          className="pure-field"
          aria-label="Names, separated by commas"
          placeholder="Names, separated by commas"
          value={names}
          onChange={(event) => setNames(event.target.value)}
        />
        <button type="button" disabled={saving} onClick={() => patch({ gazetteer: splitNames(names) })}>
          Save names
        </button>
      </div>
    </details>
  );
}
