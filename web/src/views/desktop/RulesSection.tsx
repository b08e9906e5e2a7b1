import type { PolicyId, RouteAction } from '../../api/types';
import { POLICY_LABELS } from '../../workbench/workbenchText';
import type { LayoutProps } from './layoutProps';

const ACTIONS: readonly RouteAction[] = ['passthrough', 'pseudonymise', 'ocr_mask', 'fail_closed'];

const NEW_RULE_LABELS: Record<PolicyId, string> = { ...POLICY_LABELS, fail_closed: 'Fail-Closed' };

export function RulesSection({ workbench }: LayoutProps) {
  const { state, ops } = workbench;
  const { newRule } = state;
  const rules = state.status?.rules ?? [];
  const setRule = (patch: Partial<typeof newRule>) => ops.set({ newRule: { ...state.newRule, ...patch } });

  return (
    <div className="qv-desktop-section">
      <section className="qv-desktop-card" aria-label="Add destination rule">
        <form
          className="qv-desktop-rule-form"
          onSubmit={(event) => {
            event.preventDefault();
            void ops.addRule();
          }}
        >
          <input
            className="qv-desktop-field"
            aria-label="Rule label"
            placeholder="Rule label (e.g. Corporate Outlook)"
            value={newRule.label}
            onChange={(event) => setRule({ label: event.target.value })}
          />
          <input
            className="qv-desktop-field"
            aria-label="Rule pattern"
            placeholder="Bundle ID, .exe or domain (e.g. outlook.exe)"
            value={newRule.pattern}
            onChange={(event) => setRule({ pattern: event.target.value })}
          />
          <select
            aria-label="Action for new destination rule"
            value={newRule.action}
            onChange={(event) => setRule({ action: event.target.value as RouteAction })}
          >
            {ACTIONS.map((action) => (
              <option key={action} value={action}>
                {NEW_RULE_LABELS[action]}
              </option>
            ))}
          </select>
          <button type="submit" className="btn btn--primary">
            Add Rule
          </button>
        </form>
      </section>

      <ul className="qv-desktop-rules">
        {rules.map((rule) => (
          <li key={rule.id} className="qv-desktop-card qv-desktop-rule">
            <div className="qv-desktop-rule__text">
              <p className="qv-desktop-rule__label">{rule.label}</p>
              <p className="qv-desktop-rule__pattern mono">{rule.pattern}</p>
              {rule.platform && <p className="eyebrow">{rule.platform}</p>}
            </div>
            <select
              aria-label={`Action for ${rule.label}`}
              value={rule.action}
              onChange={(event) => void ops.updateRule(rule.id, event.target.value as RouteAction)}
            >
              {ACTIONS.map((action) => (
                <option key={action} value={action}>
                  {POLICY_LABELS[action]}
                </option>
              ))}
            </select>
          </li>
        ))}
      </ul>
    </div>
  );
}
