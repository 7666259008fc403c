// Simulated UI Automation patterns: value, grid, grid item and text (with its
// ranges), each reading the element's description in the tree when called.

#include "uia_objects.h"

namespace pavix::win32::sim_uia {

namespace {

// --- Patterns ------------------------------------------------------------------------------------

class SimPattern : protected SimObject {
public:
    SimPattern(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client, ElementId id)
        : SimObject(std::move(state), std::move(client)), id_(id) {}

protected:
    ElementId id_;
};

class SimValuePattern final : public IUIAutomationValuePattern, SimPattern {
public:
    using SimPattern::SimPattern;

    ComResult<std::u16string> get_CurrentValue() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationValuePattern.get_CurrentValue"))
            return scripted<std::u16string>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        if (!(*node)->desc.value) return failed(E_FAIL);
        return sim::detail::wide(*(*node)->desc.value);
    }

    ComResult<BOOL> get_CurrentIsReadOnly() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationValuePattern.get_CurrentIsReadOnly"))
            return scripted<BOOL>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        return (*node)->desc.read_only ? TRUE : FALSE;
    }
};

class SimGridPattern final : public IUIAutomationGridPattern, SimPattern {
public:
    using SimPattern::SimPattern;

    ComResult<ComPtr<IUIAutomationElement>> GetItem(int row, int column) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationGridPattern.GetItem"))
            return scripted_element(state_, client_, *a, nullptr);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const auto shape = (*node)->desc.grid.value_or(std::pair{0, 0});
        if (row < 0 || column < 0 || row >= shape.first || column >= shape.second) return failed(E_INVALIDARG);
        for (const auto& [value, cell] : state_->uia.nodes)
            if (const auto& item = cell.desc.grid_item;
                item && item->grid == id_ && item->row == row && item->column == column)
                return make_element(state_, client_, cell.id, nullptr);
        return ComPtr<IUIAutomationElement>();
    }

    ComResult<int> get_CurrentRowCount() override { return shape_member("get_CurrentRowCount", true); }
    ComResult<int> get_CurrentColumnCount() override { return shape_member("get_CurrentColumnCount", false); }

private:
    ComResult<int> shape_member(std::string_view member, bool rows) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationGridPattern." + std::string(member)))
            return scripted<int>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const auto shape = (*node)->desc.grid.value_or(std::pair{0, 0});
        return rows ? shape.first : shape.second;
    }
};

class SimGridItemPattern final : public IUIAutomationGridItemPattern, SimPattern {
public:
    using SimPattern::SimPattern;

    ComResult<ComPtr<IUIAutomationElement>> get_CurrentContainingGrid() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationGridItemPattern.get_CurrentContainingGrid"))
            return scripted_element(state_, client_, *a, nullptr);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const ElementId grid = (*node)->desc.grid_item ? (*node)->desc.grid_item->grid : ElementId{};
        if (!find_node(*state_, grid)) return ComPtr<IUIAutomationElement>();
        return make_element(state_, client_, grid, nullptr);
    }

    ComResult<int> get_CurrentRow() override { return position("get_CurrentRow", true); }
    ComResult<int> get_CurrentColumn() override { return position("get_CurrentColumn", false); }

private:
    ComResult<int> position(std::string_view member, bool row) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationGridItemPattern." + std::string(member)))
            return scripted<int>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const auto& item = (*node)->desc.grid_item;
        if (!item) return failed(E_FAIL);
        return row ? item->row : item->column;
    }
};

// A range over the document text (index -1) or one visible range.
class SimTextRange final : public IUIAutomationTextRange, SimPattern {
public:
    SimTextRange(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client, ElementId id, int which)
        : SimPattern(std::move(state), std::move(client), id), which_(which) {}

    ComResult<std::u16string> GetText(int max_length) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextRange.GetText")) return scripted<std::u16string>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const ElementDesc& d = (*node)->desc;
        std::string utf8;
        if (which_ < 0 && d.text)
            utf8 = *d.text;
        else if (which_ >= 0 && static_cast<std::size_t>(which_) < d.visible_text.size())
            utf8 = d.visible_text[which_];
        else
            return failed(E_FAIL);
        std::u16string text = sim::detail::wide(utf8);
        if (max_length >= 0 && text.size() > static_cast<std::size_t>(max_length)) text.resize(max_length);
        return text;
    }

    ComResult<VARIANT> GetAttributeValue(TEXTATTRIBUTEID attribute) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextRange.GetAttributeValue")) return scripted<VARIANT>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        if (attribute == UIA_IsReadOnlyAttributeId) return VARIANT::boolean((*node)->desc.read_only);
        return VARIANT{};
    }

private:
    int which_;
};

class SimTextRangeArray final : public IUIAutomationTextRangeArray, SimObject {
public:
    SimTextRangeArray(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client,
                      std::vector<ComPtr<IUIAutomationTextRange>> ranges)
        : SimObject(std::move(state), std::move(client)), ranges_(std::move(ranges)) {}

    ComResult<int> get_Length() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextRangeArray.get_Length")) return scripted<int>(*a);
        return static_cast<int>(ranges_.size());
    }

    ComResult<ComPtr<IUIAutomationTextRange>> GetElement(int index) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextRangeArray.GetElement"))
            return scripted<ComPtr<IUIAutomationTextRange>>(*a);
        if (index < 0 || static_cast<std::size_t>(index) >= ranges_.size()) return failed(E_INVALIDARG);
        return ranges_[static_cast<std::size_t>(index)];
    }

private:
    std::vector<ComPtr<IUIAutomationTextRange>> ranges_;
};

class SimTextPattern final : public IUIAutomationTextPattern, SimPattern {
public:
    using SimPattern::SimPattern;

    ComResult<ComPtr<IUIAutomationTextRangeArray>> GetSelection() override { return ranges("GetSelection", false); }
    ComResult<ComPtr<IUIAutomationTextRangeArray>> GetVisibleRanges() override {
        return ranges("GetVisibleRanges", true);
    }

    ComResult<ComPtr<IUIAutomationTextRange>> get_DocumentRange() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextPattern.get_DocumentRange"))
            return scripted<ComPtr<IUIAutomationTextRange>>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        return std::make_shared<SimTextRange>(state_, client_, id_, -1);
    }

private:
    ComResult<ComPtr<IUIAutomationTextRangeArray>> ranges(std::string_view member, bool visible) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextPattern." + std::string(member)))
            return scripted<ComPtr<IUIAutomationTextRangeArray>>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        std::vector<ComPtr<IUIAutomationTextRange>> list;
        if (visible)
            for (std::size_t i = 0; i < (*node)->desc.visible_text.size(); ++i)
                list.push_back(std::make_shared<SimTextRange>(state_, client_, id_, static_cast<int>(i)));
        return std::make_shared<SimTextRangeArray>(state_, client_, std::move(list));
    }
};

}  // namespace

ComPtr<IUnknown> make_pattern(const std::shared_ptr<State>& state, const std::shared_ptr<ClientSettings>& client,
                              ElementId id, const ElementDesc& desc, PATTERNID pattern) {
    switch (pattern) {
        case UIA_ValuePatternId:
            if (desc.value) return ComPtr<IUnknown>(std::make_shared<SimValuePattern>(state, client, id));
            break;
        case UIA_GridPatternId:
            if (desc.grid) return ComPtr<IUnknown>(std::make_shared<SimGridPattern>(state, client, id));
            break;
        case UIA_GridItemPatternId:
            if (desc.grid_item) return ComPtr<IUnknown>(std::make_shared<SimGridItemPattern>(state, client, id));
            break;
        case UIA_TextPatternId:
            if (desc.text) return ComPtr<IUnknown>(std::make_shared<SimTextPattern>(state, client, id));
            break;
        default:
            break;
    }
    return ComPtr<IUnknown>();
}

}  // namespace pavix::win32::sim_uia
