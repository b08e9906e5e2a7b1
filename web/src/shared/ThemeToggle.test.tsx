import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ThemeToggle } from './ThemeToggle';

describe('theme toggle control', () => {
  it.each([
    [true, 'Switch to light mode', 'Light mode', 'true'],
    [false, 'Switch to dark mode', 'Dark mode', 'false'],
  ])('dark %s is labelled %s', (dark, label, tooltip, pressed) => {
    const onToggle = vi.fn();
    render(<ThemeToggle dark={dark} onToggle={onToggle} />);
    const button = screen.getByRole('button', { name: label });
    expect(button.getAttribute('title')).toBe(tooltip);
    expect(button.getAttribute('aria-pressed')).toBe(pressed);
    fireEvent.click(button);
    expect(onToggle).toHaveBeenCalledOnce();
  });
});
