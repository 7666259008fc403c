// The open-source list the build writes (vite.config.ts).
declare module "virtual:pavix-open-source" {
  type Component = { name: string; version: string; licence: string };
  const list: { native: Component[]; npm: Component[] };
  export default list;
}
