// The guided tour: the entry point the welcome screen calls when it is done.
export { startTour } from "./startTour";
