// The player's source compiled on its own into one function expression
// (see playerSourcePlugin.ts).
declare module "*?player-source" {
  const source: string;
  export default source;
}
