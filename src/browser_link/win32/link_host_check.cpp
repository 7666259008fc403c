// Host mode alone, built for Windows: what the program does when a browser
// starts it. Run with nobody serving the link, it writes the unavailable
// reply and ends with 0.

#include "browser_link/host/host.h"

int main() { return pavix::app::run_browser_link_host(); }
