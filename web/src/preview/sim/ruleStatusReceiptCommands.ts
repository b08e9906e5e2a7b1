// The status, the destination rules and the exposure receipt.

import { addRule, type AddRuleInput } from './previewRules';
import { previewReceipt } from './previewTexts';
import type { CommandTable, SimContext } from './simContext';

type RuleStatusReceiptCommands = Pick<
  CommandTable,
  'get_desktop_status' | 'update_destination_rule' | 'add_destination_rule' | 'export_compliance_receipt'
>;

export function ruleStatusReceiptCommands(ctx: SimContext): RuleStatusReceiptCommands {
  const { deps, state, platform, status } = ctx;
  return {
    get_desktop_status: () => status(),
    update_destination_rule: (args) => {
      for (const rule of state.rules) if (rule.id === args.id) rule.action = args.action as typeof rule.action;
      return state.rules.map((rule) => ({ ...rule }));
    },
    add_destination_rule: (args) => {
      addRule(state.rules, (args.input ?? {}) as AddRuleInput, deps.nowMs());
      return state.rules.map((rule) => ({ ...rule }));
    },
    export_compliance_receipt: () =>
      previewReceipt(platform.os, state.operatingMode, state.policyMode, state.counters),
  };
}
