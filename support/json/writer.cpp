/*
 * Turns a sequence of write calls into JSON text. Scalars, containers and parsed raw text all go
 * through place, which puts a value at the root, under the pending key of the innermost open
 * object, or at the end of the innermost open array. A call out of order does not throw: the first
 * one is remembered, and finish reports it instead of returning text.
 */
#include "support/json/writer.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace sirm::json {

// The value is built as a tree first and printed at the end: the pretty style keeps insertion order
// (ordered_json), the compact style re-sorts every object by key (json's std::map, which compares bytes).
struct Writer::Impl {
    Style style;
    nlohmann::ordered_json root;
    bool has_root = false;
    // These pointers stay valid because only the innermost container grows; the storage that holds
    // an open container is not touched until that container is closed. The first one points at
    // root, which stays put when the Writer is moved because Impl is on the heap.
    std::vector<nlohmann::ordered_json*> open;  // innermost last
    std::optional<std::string> pending_key;
    std::optional<std::string> misuse;

    void note_misuse(const char* what) {
        // Keeps only the first misuse, because one mistake causes others: a rejected begin opens
        // nothing, so its own end no longer matches.
        if (!misuse) misuse = what;
    }

    // Places a value where the writer stands; returns where it went (for containers to be filled).
    nlohmann::ordered_json* place(nlohmann::ordered_json value) {
        if (open.empty()) {
            if (has_root) {
                note_misuse("a second value after the first");
                return nullptr;
            }
            has_root = true;
            root = std::move(value);
            return &root;
        }
        auto& parent = *open.back();
        if (parent.is_object()) {
            if (!pending_key) {
                note_misuse("a member value without a key");
                return nullptr;
            }
            // A key written twice finds its existing slot, so the member keeps its first position
            // and takes the last value.
            auto& slot = parent[*pending_key];
            pending_key.reset();
            slot = std::move(value);
            return &slot;
        }
        parent.push_back(std::move(value));
        return &parent.back();
    }

    void begin(nlohmann::ordered_json empty) {
        if (auto* container = place(std::move(empty))) open.push_back(container);
    }

    void end(bool object) {
        // A pending key is refused here too: the member was named but its value never came.
        if (open.empty() || open.back()->is_object() != object || pending_key) {
            note_misuse("an end that matches no begin");
            return;
        }
        open.pop_back();
    }
};

Writer::Writer(Style style) : impl_(std::make_unique<Impl>()) { impl_->style = style; }
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

void Writer::begin_object() { impl_->begin(nlohmann::ordered_json::object()); }
void Writer::end_object() { impl_->end(true); }
void Writer::begin_array() { impl_->begin(nlohmann::ordered_json::array()); }
void Writer::end_array() { impl_->end(false); }

void Writer::key(std::string_view name) {
    if (impl_->open.empty() || !impl_->open.back()->is_object() || impl_->pending_key) {
        impl_->note_misuse("a key outside an object");
        return;
    }
    impl_->pending_key.emplace(name);
}

void Writer::string(std::string_view value) { impl_->place(std::string(value)); }
void Writer::boolean(bool value) { impl_->place(value); }
void Writer::integer(std::int64_t value) { impl_->place(value); }
void Writer::unsigned_integer(std::uint64_t value) { impl_->place(value); }
void Writer::null() { impl_->place(nullptr); }

void Writer::raw(std::string_view json_text) {
    // The last argument turns exceptions off, so malformed text gives a discarded value to test
    // for.
    auto value = nlohmann::ordered_json::parse(json_text, nullptr, false);
    if (value.is_discarded()) {
        impl_->note_misuse("raw text that is not one JSON value");
        return;
    }
    impl_->place(std::move(value));
}

Result<std::string> Writer::finish() && {
    auto& impl = *impl_;
    if (!impl.misuse && (!impl.has_root || !impl.open.empty())) impl.note_misuse("an unfinished value");
    if (impl.misuse) return fail(Error{"JSON writer used out of order: " + *impl.misuse});
    try {
        if (impl.style == Style::pretty) return impl.root.dump(2);
        // The conversion rebuilds objects at every depth, so members written as b, a come out as
        // a, b. In both styles dump throws type_error on a string that is not UTF-8.
        return nlohmann::json(impl.root).dump();
    } catch (const nlohmann::json::type_error&) {
        return fail(Error{"JSON writer: a string is not valid UTF-8"});
    }
}

}  // namespace sirm::json
