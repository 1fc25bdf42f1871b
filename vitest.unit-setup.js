// Preact runs an effect after the next frame, or after 35 ms when no frame comes; that timer
// calls cancelAnimationFrame. Waiting it out before a file's jsdom is taken down keeps a render
// in a file's last moments from throwing there once the window's functions are gone.
import { afterAll } from 'vitest';

afterAll(() => new Promise((resolve) => setTimeout(resolve, 80)));
