// node --expose-gc freshProcess.mjs <module> <function> <JSON list of arguments>
//
// Calls one exported function of one of the page's modules in a process of
// its own, loaded the way the tests load it (through Vite, with the page's
// configuration), and writes its answer to standard output as JSON. For
// figures that a long-running process blurs, such as the peak memory of one
// piece of work.
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const web = fileURLToPath(new URL("../../web/", import.meta.url));
const vite = await import(pathToFileURL(createRequire(`${web}package.json`).resolve("vite")).href);
const [module, name, args] = process.argv.slice(2);
const server = await vite.createServer({
  configFile: `${web}vite.config.ts`,
  root: web,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false, ws: false },
  // Published as sources for bundlers (imports without extensions): Vite
  // runs them through its own transform, as the tests do.
  ssr: { noExternal: ["pdfmake"] },
});
const runner = vite.createServerModuleRunner(server.environments.ssr, { hmr: false });
try {
  const loaded = await runner.import(module);
  process.stdout.write(JSON.stringify(await loaded[name](...JSON.parse(args ?? "[]"))));
} finally {
  await runner.close();
  await server.close();
}
