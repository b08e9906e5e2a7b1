import { render } from '@testing-library/react';
import type { ComponentType } from 'react';
import { describe, expect, it } from 'vitest';
import type { IconProps } from './Icon';
import * as icons from './icons';

const defaultSizes: Array<[string, ComponentType<IconProps>, number]> = [
  ['brand shield', icons.BrandShieldIcon, 16],
  ['shield check', icons.ShieldCheckIcon, 16],
  ['shield alert', icons.ShieldAlertIcon, 16],
  ['sun', icons.SunIcon, 15],
  ['moon', icons.MoonIcon, 15],
  ['copy', icons.CopyIcon, 15],
  ['check', icons.CheckIcon, 15],
  ['eye', icons.EyeIcon, 15],
  ['eye off', icons.EyeOffIcon, 15],
  ['flame', icons.FlameIcon, 15],
  ['restore arrow', icons.RestoreArrowIcon, 15],
  ['arrow out', icons.ArrowOutIcon, 14],
  ['layers', icons.LayersIcon, 15],
  ['terminal', icons.TerminalIcon, 15],
  ['command key', icons.CommandKeyIcon, 14],
  ['lock', icons.LockIcon, 14],
];

describe('icons', () => {
  it('has one entry per exported icon', () => {
    expect(defaultSizes).toHaveLength(Object.keys(icons).length);
  });

  it.each(defaultSizes)('%s is a hidden line drawing of its default size', (_name, Icon, size) => {
    const { container } = render(<Icon />);
    const svg = container.querySelector('svg');
    expect(svg?.getAttribute('width')).toBe(String(size));
    expect(svg?.getAttribute('height')).toBe(String(size));
    expect(svg?.getAttribute('aria-hidden')).toBe('true');
    expect(svg?.getAttribute('fill')).toBe('none');
    expect(svg?.getAttribute('stroke')).toBe('currentColor');
    expect(svg?.getAttribute('stroke-width')).toBe('1.75');
  });

  it.each(defaultSizes)('%s takes a size and a class', (_name, Icon) => {
    const { container } = render(<Icon size={22} className="pure-glyph" />);
    const svg = container.querySelector('svg');
    expect(svg?.getAttribute('width')).toBe('22');
    expect(svg?.getAttribute('class')).toBe('pure-glyph');
  });
});
