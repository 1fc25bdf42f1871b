import { render } from 'preact';

// Every page renders its root component into the one root element.
export function mount(Root) {
  render(<Root />, document.getElementById('root'));
}
