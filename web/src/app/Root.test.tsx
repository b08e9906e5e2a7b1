import { act, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../testing/fakeHost';
import { Root } from './Root';

// Each view is replaced by a probe that shows which view is mounted and exposes its callbacks.
vi.mock('../views/DesktopView', () => ({ DesktopView: probe('desktop') }));
vi.mock('../views/hud/HudView', () => ({ HudView: probe('hud') }));
vi.mock('../views/toast/ToastView', () => ({ ToastView: probe('toast') }));
vi.mock('../views/pages/StudioView', () => ({ StudioView: probe('studio') }));
vi.mock('../views/pages/ConceptsView', () => ({ ConceptsView: probe('concepts') }));

function probe(view: string) {
  return function Probe(props: Record<string, unknown>) {
    const callbacks = Object.entries(props).filter(([, value]) => typeof value === 'function');
    return (
      <div data-testid="view" data-view={view} data-concept={String(props.concept ?? '')}>
        {callbacks.map(([name, callback]) => (
          <button
            key={name}
            type="button"
            onClick={() =>
              (callback as (value?: string) => void)(
                name === 'onChooseTheme' ? 'aurora-glass' : name === 'onChooseConcept' ? 'b' : undefined,
              )
            }
          >
            {name}
          </button>
        ))}
      </div>
    );
  };
}

function mountAt(address: string, host = false) {
  window.history.replaceState(null, '', address);
  if (host) installFakeHost();
  return render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}

const html = document.documentElement;
const mounted = () => screen.getByTestId('view');

function storageEvent(key: string, newValue: string | null) {
  act(() => {
    window.dispatchEvent(new StorageEvent('storage', { key, newValue }));
  });
}

describe('root', () => {
  it.each([
    ['/', false, 'studio'],
    ['/', true, 'desktop'],
    ['/?mode=hud', true, 'hud'],
    ['/?mode=toast', true, 'toast'],
    ['/desktop', false, 'desktop'],
    ['/concepts?concept=c', false, 'concepts'],
  ])('at %s (host %s) mounts exactly the %s view', (address, host, view) => {
    mountAt(address, host);
    expect(screen.getAllByTestId('view')).toHaveLength(1);
    expect(mounted().dataset.view).toBe(view);
  });

  it('marks the document element with the stored theme and appearance', () => {
    localStorage.setItem('quivra-theme-mode', 'obsidian-minimal');
    localStorage.setItem('quivra-pure-appearance', 'dark');
    mountAt('/', true);
    expect(html.dataset.theme).toBe('obsidian-minimal');
    expect(html.dataset.appearance).toBe('dark');
  });

  it('uses an address theme for this load without storing it', () => {
    mountAt('/?theme=DARK&appearance=dark', true);
    expect(html.dataset.theme).toBe('dark');
    expect(html.dataset.appearance).toBe('dark');
    expect(localStorage.length).toBe(0);
  });

  it('takes over preferences another window stored, without writing them back', () => {
    mountAt('/?mode=hud', true);
    storageEvent('quivra-theme-mode', 'liquid-glass');
    storageEvent('quivra-pure-appearance', 'dark');
    expect(html.dataset.theme).toBe('liquid-glass');
    expect(html.dataset.appearance).toBe('dark');
    expect(localStorage.length).toBe(0);
  });

  it.each([
    ['an unknown theme id', 'quivra-theme-mode', 'sepia'],
    ['a theme id in capitals', 'quivra-theme-mode', 'DARK'],
    ['a removed theme key', 'quivra-theme-mode', null],
    ['an unknown appearance', 'quivra-pure-appearance', 'dim'],
    ['another key', 'quivra.other', 'dark'],
  ])('ignores a storage event with %s', (_name, key, value) => {
    mountAt('/', true);
    storageEvent(key, value);
    expect(html.dataset.theme).toBe('pure');
    expect(html.dataset.appearance).toBe('light');
  });

  it('stores only what the toggle changed', () => {
    localStorage.setItem('quivra-theme-mode', 'pure');
    mountAt('/', true);
    fireEvent.click(screen.getByText('onToggleTheme'));
    expect(html.dataset.appearance).toBe('dark');
    expect(localStorage.getItem('quivra-pure-appearance')).toBe('dark');

    localStorage.removeItem('quivra-theme-mode');
    fireEvent.click(screen.getByText('onChooseTheme'));
    expect(localStorage.getItem('quivra-theme-mode')).toBe('aurora-glass');
    expect(html.dataset.appearance).toBe('dark');

    localStorage.clear();
    fireEvent.click(screen.getByText('onToggleTheme'));
    expect(html.dataset.theme).toBe('light');
    expect(localStorage.getItem('quivra-theme-mode')).toBe('light');
    expect(localStorage.getItem('quivra-pure-appearance')).toBe('light');
  });

  it('switches concepts in place and opens them in a new history entry', () => {
    const scrollTo = vi.spyOn(window, 'scrollTo').mockImplementation(() => {});
    mountAt('/');
    const entries = window.history.length;
    fireEvent.click(screen.getByText('onOpenConcepts'));
    expect(window.location.pathname + window.location.search).toBe('/concepts?concept=a');
    expect(window.history.length).toBe(entries + 1);
    expect(html.dataset.theme).toBe('light');

    fireEvent.click(screen.getByText('onChooseConcept'));
    expect(window.location.search).toBe('?concept=b');
    expect(window.history.length).toBe(entries + 1);
    expect(mounted().dataset.concept).toBe('b');
    expect(html.dataset.theme).toBe('dark');
    expect(localStorage.length).toBe(0);

    fireEvent.click(screen.getByText('onOpenStudio'));
    expect(window.location.pathname).toBe('/');
    expect(mounted().dataset.view).toBe('studio');
    expect(html.dataset.theme).toBe('pure');
    expect(scrollTo).toHaveBeenCalledTimes(3);
    expect(scrollTo).toHaveBeenLastCalledWith({ top: 0, behavior: 'smooth' });
  });

  it('follows back and forward with view and concept, keeping the theme', () => {
    mountAt('/concepts?concept=c');
    expect(html.dataset.theme).toBe('dark');
    act(() => {
      window.history.pushState(null, '', '/desktop');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    expect(mounted().dataset.view).toBe('desktop');
    expect(html.dataset.theme).toBe('dark');
  });

  it('stops listening when it unmounts', () => {
    const view = mountAt('/', true);
    view.unmount();
    storageEvent('quivra-theme-mode', 'dark');
    expect(html.dataset.theme).toBe('pure');
  });
});
