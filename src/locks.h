#pragma once
// LockService: this run's lock session, the edit locks it holds and the
// foreign locks it has seen. Its two mutexes are never held together, nor
// while a file is read or written.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace pavix::app {

struct LockService {
    // 32 lower-case hexadecimal digits, made once at start.
    std::string session_id;
    struct Held {
        std::mutex mutex;
        std::set<std::pair<std::string, std::string>> guides;  // (library root, guide id)
    };
    struct Sightings {
        std::mutex mutex;
        std::map<std::pair<std::string, std::string>, std::string> locks;  // guide to its last seen holder
    };
    std::shared_ptr<Held> held = std::make_shared<Held>();
    std::shared_ptr<Sightings> sightings = std::make_shared<Sightings>();
};

}  // namespace pavix::app
