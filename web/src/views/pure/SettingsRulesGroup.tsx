import { useState } from 'react';
import * as api from '../../api/commands';
import type { DestinationRule, RouteAction } from '../../api/types';
import { PolicyOptions } from '../../shared/PolicyOptions';
import type { PureAdapters } from './pureAdapters';
import { SettingsRow } from './SettingsRow';

interface SettingsRulesGroupProps {
  adapters: PureAdapters;
  rules: readonly DestinationRule[];
  refresh: () => Promise<void>;
}

/** The destination rules, each with its action, and the form that adds one. */
export function SettingsRulesGroup({ adapters, rules, refresh }: SettingsRulesGroupProps) {
  const [rule, setRule] = useState<{ label: string; pattern: string; action: RouteAction }>({
    label: '',
    pattern: '',
    action: 'pseudonymise',
  });
  return (
    <details>
      <summary>Destination rules</summary>
      {rules.map((entry) => (
        <SettingsRow key={entry.id} title={entry.label} detail={entry.pattern}>
          <select
            aria-label={`Action for ${entry.label}`}
            value={entry.action}
            onChange={(event) =>
              void adapters.act(async () => {
                await api.updateDestinationRule(entry.id, event.target.value as RouteAction);
                await refresh();
              })
            }
          >
            <PolicyOptions />
          </select>
        </SettingsRow>
      ))}
      <form
        className="pure-rule-form"
        onSubmit={(event) => {
          event.preventDefault();
          void adapters.act(async () => {
            await api.addDestinationRule({ label: rule.label.trim(), pattern: rule.pattern.trim(), action: rule.action });
            setRule((current) => ({ ...current, label: '', pattern: '' }));
            await refresh();
          });
        }}
      >
        <input
          required
          aria-label="Rule name"
          placeholder="Rule name"
          value={rule.label}
          onChange={(event) => setRule({ ...rule, label: event.target.value })}
        />
        <input
          required
          aria-label="App ID or domain"
          placeholder="App ID or domain"
          value={rule.pattern}
          onChange={(event) => setRule({ ...rule, pattern: event.target.value })}
        />
        <select
          aria-label="Action"
          value={rule.action}
          onChange={(event) => setRule({ ...rule, action: event.target.value as RouteAction })}
        >
          <PolicyOptions />
        </select>
        <button type="submit">Add rule</button>
      </form>
    </details>
  );
}
