#pragma once
// The windows' shared page storage: one set of items that the framework
// keeps (in the application's file, when it named one) for windows whose
// pages each keep a local storage of their own. A page joins at its start,
// handing over its own items, and takes the set's; it sends each change it
// makes, which reaches the other windows' pages.
//
// A join never removes anything from the set: whichever window's page
// comes first, it finds the latest values. A page's own item that the set
// knows nothing of (kept before the set was, or a change that never reached
// it) joins the set; one the set knows as removed is not taken back in, so
// the page removes its copy. The set knows a removed item as removed.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "pavix/framework/app.h"
#include "pavix/framework/page_storage.h"

namespace pavix::framework {

struct App::PageStorage {
public:
    using Items = std::map<std::string, std::string>;

    // Where the set is kept from now on; set before any page joins.
    void keep_in(PageStorageFile file);
    // Takes in the page's own items the set knows nothing of; answers the
    // set's items.
    Items join(App& app, const Items& own);
    // One item changed; a null value removes it.
    void set(App& app, const std::string& key, std::optional<std::string> value);

private:
    // Reads the kept set, the first time it is needed. Under mutex_.
    void load();
    // Writes the set out away from the event loop, the latest set last.
    // Under mutex_.
    void write_soon(App& app);
    void write_out();

    std::mutex mutex_;
    std::optional<PageStorageFile> file_;
    bool loaded_ = false;
    // Key to value; a removed item's value is null.
    std::map<std::string, std::optional<std::string>> items_;
    bool writing_ = false;  // a writer runs
    bool changed_ = false;  // since the writer took the set
};

// What each window's page keeps of its own for the next page of the window
// (what it took and has not stored yet): the page's storage holds it, and
// the application keeps a copy, so that a browser ended without writing its
// storage (held up, then ended for good) cannot lose it. One set of items
// per window, replaced whole by each keep; an empty one is forgotten, and
// with nothing left the file is removed.
//
// A page at its start is offered what a page of its window kept in an
// earlier run or an earlier browser, and only until a page of that window
// keeps one: a later page of the same browser finds its storage whole.
struct App::WindowJournals {
public:
    using Items = std::map<std::string, std::string>;

    // Where the sets lie between runs; set before any page asks.
    void keep_in(PageStorageFile file);
    // The set an earlier run kept for the window, while no page of it kept
    // one in this run.
    std::optional<Items> offer(const std::string& label);
    // The window's whole set now.
    void keep(App& app, const std::string& label, Items items);
    // The window's page runs in a new browser (the last one may have ended
    // without writing its storage): its set is offered again.
    void offer_again(const std::string& label);

private:
    // Under mutex_.
    void load();
    void write_soon(App& app);
    void write_out();

    std::mutex mutex_;
    std::optional<PageStorageFile> file_;
    bool loaded_ = false;
    std::map<std::string, Items> windows_;  // by label; none empty
    std::set<std::string> kept_now_;        // windows whose page kept a set in this run
    bool writing_ = false;
    bool changed_ = false;
};

}  // namespace pavix::framework
