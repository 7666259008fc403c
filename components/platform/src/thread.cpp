#include "pavix/platform/thread.h"

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "pavix/base/utf.h"
#include "pavix/platform/log.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pavix::platform {

struct NamedThread::State {
    std::string name;
    std::function<void()> body;
    pthread_t handle{};
    bool detached = false;  // guarded by g_detached_mutex
    bool ended = false;     // guarded by g_detached_mutex
};

namespace {

thread_local std::string t_name;

std::mutex g_detached_mutex;
std::condition_variable g_detached_ended;
std::size_t g_detached_running = 0;  // guarded by g_detached_mutex

void name_os_thread(const std::string& name) {
#ifdef _WIN32
    // Windows keeps long thread names; no cut needed. SetThreadDescription
    // exists from Windows 10 1607 on and is missing from older mingw-w64
    // headers, so it is looked up at run time.
    using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description == nullptr) return;
    const std::u16string wide = base::utf8_to_utf16(name);
    set_description(::GetCurrentThread(), reinterpret_cast<PCWSTR>(wide.c_str()));
#else
    const std::string cut(os_thread_name(name));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
#endif
}

void* thread_entry(void* raw) {
    // The thread holds its own share of the state, so a detached thread
    // keeps it alive until it ends.
    const std::unique_ptr<std::shared_ptr<NamedThread::State>> share(
        static_cast<std::shared_ptr<NamedThread::State>*>(raw));
    NamedThread::State* state = share->get();
    t_name = state->name;
    name_os_thread(state->name);
    try {
        state->body();
    } catch (const std::exception& e) {
        log(LogLevel::error, state->name, std::string("thread failed: ") + e.what());
    } catch (...) {
        log(LogLevel::error, state->name, "thread failed with an unknown exception");
    }
    state->body = nullptr;  // release what the body captured on this thread
    std::scoped_lock lock(g_detached_mutex);
    state->ended = true;
    if (state->detached && --g_detached_running == 0) g_detached_ended.notify_all();
    return nullptr;
}

}  // namespace

NamedThread::NamedThread() noexcept = default;

NamedThread::NamedThread(NamedThread&& other) noexcept : state_(std::move(other.state_)) {}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    if (this != &other) {
        join();
        state_ = std::move(other.state_);
    }
    return *this;
}

NamedThread::~NamedThread() { join(); }

const std::string& NamedThread::name() const noexcept {
    static const std::string none;
    return state_ ? state_->name : none;
}

bool NamedThread::ended() const noexcept {
    if (!state_) return false;
    std::scoped_lock lock(g_detached_mutex);
    return state_->ended;
}

void NamedThread::join() noexcept {
    if (!state_) return;
    ::pthread_join(state_->handle, nullptr);
    state_.reset();
}

void NamedThread::detach() noexcept {
    if (!state_) return;
    {
        std::scoped_lock lock(g_detached_mutex);
        if (!state_->ended) {
            state_->detached = true;
            ++g_detached_running;
        }
    }
    ::pthread_detach(state_->handle);
    state_.reset();
}

std::size_t detached_threads_running() {
    std::scoped_lock lock(g_detached_mutex);
    return g_detached_running;
}

bool wait_for_detached_threads(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_detached_mutex);
    return g_detached_ended.wait_for(lock, limit, [] { return g_detached_running == 0; });
}

std::expected<NamedThread, std::error_code> spawn_named_thread(std::string name, std::size_t stack_size,
                                                               std::function<void()> body) {
    auto state = std::make_shared<NamedThread::State>();
    state->name = std::move(name);
    state->body = std::move(body);
    pthread_attr_t attr;
    if (const int e = ::pthread_attr_init(&attr); e != 0)
        return std::unexpected(std::error_code(e, std::generic_category()));
    int error = stack_size ? ::pthread_attr_setstacksize(&attr, stack_size) : 0;
    auto* share = new std::shared_ptr<NamedThread::State>(state);
    if (error == 0) error = ::pthread_create(&state->handle, &attr, &thread_entry, share);
    ::pthread_attr_destroy(&attr);
    if (error != 0) {
        delete share;
        return std::unexpected(std::error_code(error, std::generic_category()));
    }
    NamedThread thread;
    thread.state_ = std::move(state);
    return thread;
}

std::string_view current_thread_name() noexcept { return t_name; }

std::string_view os_thread_name(std::string_view name, std::size_t limit) noexcept {
    if (name.size() <= limit) return name;
    return name.substr(0, base::floor_char_boundary(name, limit));
}

}  // namespace pavix::platform
