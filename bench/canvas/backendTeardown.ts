// Stops the back end the benchmarks started, once the run is over (the
// bench runner calls no afterAll hooks).
import { stopRunning } from "./backendCommands";

export default function setup(): () => Promise<void> {
  return stopRunning;
}
