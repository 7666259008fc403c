// COM apartments and the Windows Runtime classes: an OCR engine that answers
// the lines the test scripted (else the words the screen showed), start-up
// tasks and installed apps. Every
// object counts itself while alive, so a test can see that nothing leaks.

#include "pavix/platform/win32/runtime.h"

#include <algorithm>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;

HRESULT CoInitializeEx(void*, DWORD) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter_runtime("CoInitializeEx")) return *e;
    bool& in_apartment = sim::detail::thread_in_apartment();
    if (in_apartment) return S_FALSE;
    in_apartment = true;
    return S_OK;
}

HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter_runtime("CoIncrementMTAUsage")) return *e;
    if (!cookie) return E_INVALIDARG;
    *cookie = CO_MTA_USAGE_COOKIE{0xC00C1E};
    return S_OK;
}

}  // namespace pavix::win32

namespace pavix::win32::runtime {

namespace {

using sim::detail::State;

std::unexpected<RuntimeError> failure(HRESULT code, std::string description = {}) {
    RuntimeError error{code, std::nullopt};
    if (!description.empty()) error.description = std::move(description);
    return std::unexpected(std::move(error));
}

// A scripted failure of the named member, counted as a runtime call.
std::optional<std::unexpected<RuntimeError>> enter(State& s, std::string_view member) {
    if (auto code = s.enter_runtime(member)) return failure(*code);
    return std::nullopt;
}

// Counts the Windows Runtime objects alive in the desktop.
class Counted {
public:
    explicit Counted(std::shared_ptr<State> state) : state_(std::move(state)) { ++state_->live_runtime_objects; }
    ~Counted() {
        std::scoped_lock lock(state_->mutex);
        --state_->live_runtime_objects;
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

protected:
    std::shared_ptr<State> state_;
};

class SimBuffer final : public Buffer, Counted {
public:
    SimBuffer(std::shared_ptr<State> state, std::vector<BYTE> bytes)
        : Counted(std::move(state)), bytes(std::move(bytes)) {}
    std::vector<BYTE> bytes;
};

class SimDataWriter final : public DataWriter, Counted {
public:
    using Counted::Counted;

    RuntimeResult<void> WriteBytes(std::span<const BYTE> bytes) override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "DataWriter.WriteBytes")) return *e;
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return {};
    }

    RuntimeResult<std::unique_ptr<Buffer>> DetachBuffer() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "DataWriter.DetachBuffer")) return *e;
        return std::make_unique<SimBuffer>(state_, std::exchange(bytes_, {}));
    }

private:
    std::vector<BYTE> bytes_;
};

class SimSoftwareBitmap final : public SoftwareBitmap, Counted {
public:
    SimSoftwareBitmap(std::shared_ptr<State> state, sim::OcrPicture picture)
        : Counted(std::move(state)), picture(std::move(picture)) {}
    sim::OcrPicture picture;
};

class SimOcrWord final : public OcrWord, Counted {
public:
    SimOcrWord(std::shared_ptr<State> state, sim::OcrWordDesc desc)
        : Counted(std::move(state)), desc_(std::move(desc)) {}

    RuntimeResult<Rect> BoundingRect() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "OcrWord.BoundingRect")) return *e;
        if (desc_.box_fails) return failure(E_FAIL, "The word's box cannot be read.");
        return desc_.box;
    }

    RuntimeResult<std::u16string> Text() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "OcrWord.Text")) return *e;
        if (desc_.text_fails) return failure(E_FAIL, "The word's text cannot be read.");
        return sim::detail::wide(desc_.text);
    }

private:
    sim::OcrWordDesc desc_;
};

class SimOcrLine final : public OcrLine, Counted {
public:
    SimOcrLine(std::shared_ptr<State> state, sim::OcrLineDesc desc)
        : Counted(std::move(state)), desc_(std::move(desc)) {}

    RuntimeResult<std::vector<std::unique_ptr<OcrWord>>> Words() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "OcrLine.Words")) return *e;
        if (desc_.words_fail) return failure(E_FAIL, "The line's words cannot be read.");
        std::vector<std::unique_ptr<OcrWord>> words;
        for (const auto& word : desc_.words) words.push_back(std::make_unique<SimOcrWord>(state_, word));
        return words;
    }

private:
    sim::OcrLineDesc desc_;
};

class SimOcrResult final : public OcrResult, Counted {
public:
    SimOcrResult(std::shared_ptr<State> state, std::vector<sim::OcrLineDesc> lines)
        : Counted(std::move(state)), lines_(std::move(lines)) {}

    RuntimeResult<std::vector<std::unique_ptr<OcrLine>>> Lines() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "OcrResult.Lines")) return *e;
        std::vector<std::unique_ptr<OcrLine>> lines;
        for (const auto& line : lines_) lines.push_back(std::make_unique<SimOcrLine>(state_, line));
        return lines;
    }

private:
    std::vector<sim::OcrLineDesc> lines_;
};

class SimOcrEngine final : public OcrEngine, Counted {
public:
    using Counted::Counted;

    RuntimeResult<std::unique_ptr<OcrResult>> RecognizeAsync(const SoftwareBitmap& bitmap) override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "OcrEngine.RecognizeAsync")) return *e;
        const auto* sim_bitmap = dynamic_cast<const SimSoftwareBitmap*>(&bitmap);
        if (!sim_bitmap) return failure(E_INVALIDARG);
        state_->last_ocr_picture = sim_bitmap->picture;
        if (!state_->ocr.lines.empty()) return std::make_unique<SimOcrResult>(state_, state_->ocr.lines);
        return std::make_unique<SimOcrResult>(state_, sim::detail::read_drawn_words(*state_, sim_bitmap->picture));
    }
};

class SimStartupTask final : public StartupTask, Counted {
public:
    SimStartupTask(std::shared_ptr<sim::detail::State> state, std::u16string id)
        : Counted(std::move(state)), id_(std::move(id)) {}

    RuntimeResult<StartupTaskState> State() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "StartupTask.State")) return *e;
        return state_->startup_tasks.at(id_);
    }

    // As on Windows: a task the user or a policy switched off stays off.
    RuntimeResult<StartupTaskState> RequestEnableAsync() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "StartupTask.RequestEnableAsync")) return *e;
        auto& task_state = state_->startup_tasks.at(id_);
        if (task_state == StartupTaskState::Disabled) task_state = StartupTaskState::Enabled;
        return task_state;
    }

    RuntimeResult<void> Disable() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "StartupTask.Disable")) return *e;
        auto& task_state = state_->startup_tasks.at(id_);
        if (task_state == StartupTaskState::Enabled) task_state = StartupTaskState::Disabled;
        return {};
    }

private:
    std::u16string id_;
};

class SimAppDisplayInfo final : public AppDisplayInfo, Counted {
public:
    SimAppDisplayInfo(std::shared_ptr<sim::detail::State> state, std::u16string name)
        : Counted(std::move(state)), name_(std::move(name)) {}

    RuntimeResult<std::u16string> DisplayName() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "AppDisplayInfo.DisplayName")) return *e;
        return name_;
    }

private:
    std::u16string name_;
};

class SimAppInfo final : public AppInfo, Counted {
public:
    SimAppInfo(std::shared_ptr<sim::detail::State> state, std::u16string name)
        : Counted(std::move(state)), name_(std::move(name)) {}

    RuntimeResult<std::unique_ptr<AppDisplayInfo>> DisplayInfo() override {
        std::scoped_lock lock(state_->mutex);
        if (auto e = enter(*state_, "AppInfo.DisplayInfo")) return *e;
        return std::make_unique<SimAppDisplayInfo>(state_, name_);
    }

private:
    std::u16string name_;
};

}  // namespace

RuntimeResult<std::unique_ptr<DataWriter>> DataWriter::Create() {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = enter(*s, "DataWriter.Create")) return *e;
    return std::make_unique<SimDataWriter>(s);
}

RuntimeResult<std::unique_ptr<SoftwareBitmap>> SoftwareBitmap::CreateCopyFromBuffer(const Buffer& buffer,
                                                                                    BitmapPixelFormat format, INT width,
                                                                                    INT height) {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = enter(*s, "SoftwareBitmap.CreateCopyFromBuffer")) return *e;
    const auto* bytes = dynamic_cast<const SimBuffer*>(&buffer);
    if (!bytes || format != BitmapPixelFormat::Bgra8 || width <= 0 || height <= 0 ||
        bytes->bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return failure(E_INVALIDARG);
    return std::make_unique<SimSoftwareBitmap>(s, sim::OcrPicture{bytes->bytes, width, height});
}

RuntimeResult<UINT32> OcrEngine::MaxImageDimension() {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = enter(*s, "OcrEngine.MaxImageDimension")) return *e;
    return s->ocr.max_image_dimension;
}

RuntimeResult<std::unique_ptr<OcrEngine>> OcrEngine::TryCreateFromUserProfileLanguages() {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = enter(*s, "OcrEngine.TryCreateFromUserProfileLanguages")) return *e;
    if (!s->ocr.language_installed) return std::unique_ptr<OcrEngine>();
    return std::make_unique<SimOcrEngine>(s);
}

RuntimeResult<std::unique_ptr<StartupTask>> StartupTask::GetAsync(std::u16string_view task_id) {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = enter(*s, "StartupTask.GetAsync")) return *e;
    if (!s->startup_tasks.count(std::u16string(task_id))) return failure(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    return std::make_unique<SimStartupTask>(s, std::u16string(task_id));
}

RuntimeResult<std::unique_ptr<AppInfo>> AppInfo::GetFromAppUserModelId(std::u16string_view app_user_model_id) {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = enter(*s, "AppInfo.GetFromAppUserModelId")) return *e;
    const auto it = s->packaged_apps.find(std::u16string(app_user_model_id));
    if (it == s->packaged_apps.end()) return failure(E_INVALIDARG);
    return std::make_unique<SimAppInfo>(s, it->second);
}

}  // namespace pavix::win32::runtime
