/*
 * Opens a zip archive from a mapped file or a buffer, indexes it once, and hands out entries as
 * views or as decompressed buffers. The opening functions fill Impl in a fixed order: the storage,
 * then the span over it, then the index built from that span. Reading an entry starts in data_of,
 * which ties the central directory record to the local header and returns the compressed bytes.
 * After opening, reads change only the per-entry verified flags, which are atomic so that threads
 * can share them.
 */
#include "support/zip/archive.hpp"

#include "support/zip/central_directory.hpp"
#include "support/zip/decompress.hpp"
#include "support/zip/little_endian.hpp"
#include "support/zip/mapped_file.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <variant>

namespace sirm::zip {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
// The fixed part only; the name and the extra field follow it, with their lengths at offsets 26
// and 28.
constexpr std::size_t kLocalHeaderSize = 30;

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

bool is_supported(std::uint16_t method) {
    switch (static_cast<Method>(method)) {
        case Method::stored:
        case Method::deflate:
        case Method::bzip2:
        case Method::zstd: return true;
    }
    return false;
}

}  // namespace

EntryBytes EntryBytes::borrowed(std::span<const std::uint8_t> view) noexcept {
    EntryBytes result;
    result.view_ = view;
    result.borrowed_ = true;
    return result;
}

EntryBytes EntryBytes::owned(Bytes bytes) noexcept {
    EntryBytes result;
    result.owned_ = std::move(bytes);
    // Taken after the move, so it points into the buffer owned_ now holds. Moving a vector hands
    // over its heap buffer, which keeps the view right when the EntryBytes itself is moved.
    result.view_ = result.owned_;
    return result;
}

Bytes EntryBytes::to_bytes() && {
    if (borrowed_) return Bytes(view_.begin(), view_.end());
    // The buffer is about to leave this object, so the view into it is dropped first.
    view_ = {};
    return std::move(owned_);
}

// Its members point into each other: file views storage, and the by_name keys view names in
// directory. It therefore stays at one heap address while the Archive around it moves, and neither
// storage nor the entries may change after indexing.
struct Archive::Impl {
    std::variant<Bytes, detail::MappedFile> storage;
    std::span<const std::uint8_t> file;
    detail::CentralDirectory directory;
    std::unordered_map<std::string_view, std::size_t> by_name;  // views into directory.entries' names
    // Set once an entry handed out as it lies (stored, or deflate data passed on) has been checked against its
    // size and CRC-32, so later views skip the pass over its bytes.
    std::unique_ptr<std::atomic<bool>[]> verified;

    static Result<std::unique_ptr<Impl>, Error> index(std::unique_ptr<Impl> impl) {
        SIRM_TRY(impl->directory, detail::read_central_directory(impl->file));
        const auto& entries = impl->directory.entries;
        impl->by_name.reserve(entries.size());
        // try_emplace keeps the existing value when a name repeats, so the entry that comes first
        // in the directory wins.
        for (std::size_t i = 0; i < entries.size(); ++i) impl->by_name.try_emplace(entries[i].name, i);
        // make_unique value-initializes the array, so every flag starts out false.
        impl->verified = std::make_unique<std::atomic<bool>[]>(entries.size());
        return impl;
    }

    // Checks the entry and its local header; returns its compressed data.
    Result<std::span<const std::uint8_t>, Error> data_of(std::size_t index) const {
        if (index >= directory.entries.size()) {
            return fail(Error(ErrorKind::not_found, "No entry at index " + std::to_string(index)));
        }
        const Entry& entry = directory.entries[index];
        if (entry.is_encrypted()) return fail(Error::encrypted(entry.name));
        if (!is_supported(entry.method)) return fail(Error::unsupported_method(entry.name, entry.method));
        // Stored data is the content itself. With the sizes known to be equal, read() has only the
        // CRC-32 left to check for such an entry.
        if (entry.method == static_cast<std::uint16_t>(Method::stored) &&
            entry.compressed_size != entry.uncompressed_size) {
            return fail(Error::stored_sizes_differ(entry.name, entry.compressed_size, entry.uncompressed_size));
        }

        const std::uint64_t at = entry.local_header_offset;
        const std::uint64_t limit = directory.offset;  // local headers and data precede the central directory
        // The bounds test must come first: the short circuit keeps u32_at from reading at an
        // offset that was refused.
        if (!detail::fits(at, kLocalHeaderSize, limit) || detail::u32_at(file, at) != kLocalHeaderSignature) {
            return fail(Error::corrupt("the local header of entry \"" + entry.name + "\" is missing"));
        }
        const std::uint16_t method = detail::u16_at(file, at + 8);
        const std::uint16_t name_length = detail::u16_at(file, at + 26);
        const std::uint16_t extra_length = detail::u16_at(file, at + 28);
        // The extra length is taken from the local header because it may differ from the one in
        // the central directory. A header at 100 with a 9-byte name and 4 extra bytes puts the
        // data at 100 + 30 + 9 + 4 = 143.
        const std::uint64_t data_at = at + kLocalHeaderSize + name_length + extra_length;
        if (data_at > limit) {
            return fail(Error::corrupt("the local header of entry \"" + entry.name + "\" is truncated"));
        }
        // The local header must describe the same entry as the central directory: a reader that trusted one
        // and a server that trusted the other could be shown different files.
        const detail::StoredName stored = directory.stored_names[index];
        // The lengths are compared before the bytes, so memcmp runs over a length that both names
        // share.
        if (method != entry.method || name_length != stored.length ||
            std::memcmp(file.data() + at + kLocalHeaderSize, file.data() + stored.offset, name_length) != 0) {
            return fail(Error::corrupt("the local header of entry \"" + entry.name +
                                       "\" does not match its central directory record"));
        }
        // The compressed size comes from the central directory; the size fields of the local
        // header are not read.
        if (!detail::fits(data_at, entry.compressed_size, limit)) {
            return fail(Error::corrupt("the data of entry \"" + entry.name + "\" extends past its bounds"));
        }
        return file.subspan(data_at, entry.compressed_size);
    }

    Result<EntryBytes, Error> read(std::size_t index, bool allow_borrow) const {
        SIRM_TRY(const auto data, data_of(index));
        const Entry& entry = directory.entries[index];
        // Refused when read rather than when opened, so one oversized file does not keep the rest unread.
        if (entry.uncompressed_size > max_entry_size) {
            return fail(Error::too_large(entry.name, entry.uncompressed_size, max_entry_size));
        }
        if (entry.method == static_cast<std::uint16_t>(Method::stored)) {
            // Threads that arrive together may each compute the CRC-32 and store the same true,
            // which only repeats work. A mismatch is not recorded, so the next read checks and
            // fails again.
            if (!verified[index].load(std::memory_order_acquire)) {
                if (crc32_of(data) != entry.crc32) return fail(Error::crc_mismatch(entry.name));
                verified[index].store(true, std::memory_order_release);
            }
            if (allow_borrow) return EntryBytes::borrowed(data);
            return EntryBytes::owned(Bytes(data.begin(), data.end()));
        }
        // The declared size is capped above, and the output grows only as far as the stream really goes.
        SIRM_TRY(Bytes out, detail::decompress(static_cast<Method>(entry.method), data,
                                                static_cast<std::size_t>(entry.uncompressed_size), entry.name));
        // Each call produces new output, so this check runs every time and does not consult the
        // verified flag.
        if (crc32_of(out) != entry.crc32) return fail(Error::crc_mismatch(entry.name));
        return EntryBytes::owned(std::move(out));
    }

    Result<std::span<const std::uint8_t>, Error> deflate_stream(std::size_t index) const {
        SIRM_TRY(const auto data, data_of(index));
        const Entry& entry = directory.entries[index];
        if (entry.method != static_cast<std::uint16_t>(Method::deflate)) {
            return fail(Error::unsupported_method(entry.name, entry.method));
        }
        if (entry.uncompressed_size > max_entry_size) {
            return fail(Error::too_large(entry.name, entry.uncompressed_size, max_entry_size));
        }
        if (!verified[index].load(std::memory_order_acquire)) {
            SIRM_TRY_VOID(detail::check_deflate(data, static_cast<std::size_t>(entry.uncompressed_size), entry.crc32,
                                                entry.name));
            // Reached only when the check has succeeded. The flag is the entry's own, and since
            // stored entries are refused above, it never mixes with the one read() sets.
            verified[index].store(true, std::memory_order_release);
        }
        return data;
    }
};

Archive::Archive(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
Archive::~Archive() = default;

Result<Archive, Error> Archive::open(const std::filesystem::path& path) {
    SIRM_TRY(auto mapped, detail::MappedFile::open(path));
    auto impl = std::make_unique<Impl>();
    impl->storage = std::move(mapped);
    // The span must come from the mapping inside storage, not from the local one that was moved
    // from.
    impl->file = std::get<detail::MappedFile>(impl->storage).bytes();
    SIRM_TRY(impl, Impl::index(std::move(impl)));
    return Archive(std::move(impl));
}

Result<Archive, Error> Archive::from_bytes(Bytes bytes) {
    auto impl = std::make_unique<Impl>();
    impl->storage = std::move(bytes);
    impl->file = std::get<Bytes>(impl->storage);
    SIRM_TRY(impl, Impl::index(std::move(impl)));
    return Archive(std::move(impl));
}

std::size_t Archive::size() const noexcept { return impl_->directory.entries.size(); }

std::span<const Entry> Archive::entries() const noexcept { return impl_->directory.entries; }

std::optional<std::size_t> Archive::find(std::string_view name) const noexcept {
    const auto found = impl_->by_name.find(name);
    if (found == impl_->by_name.end()) return std::nullopt;
    return found->second;
}

Result<void, Error> Archive::check(std::size_t index) const {
    // The data is located but not read, and max_entry_size is not applied: an entry declaring 300
    // MiB can pass here and still be refused by read().
    SIRM_TRY_VOID(impl_->data_of(index));
    return {};
}

Result<Bytes, Error> Archive::read(std::size_t index) const {
    // Without borrowing the result owns its buffer, so to_bytes() moves it out instead of copying
    // again.
    SIRM_TRY(auto bytes, impl_->read(index, false));
    return std::move(bytes).to_bytes();
}

Result<EntryBytes, Error> Archive::read_shared(std::size_t index) const {
    return impl_->read(index, true);
}

Result<std::span<const std::uint8_t>, Error> Archive::deflate_stream(std::size_t index) const {
    return impl_->deflate_stream(index);
}

std::optional<Archive::FileRange> Archive::file_range(std::span<const std::uint8_t> view) const noexcept {
    const auto* mapped = std::get_if<detail::MappedFile>(&impl_->storage);
    if (mapped == nullptr || mapped->descriptor() < 0) return std::nullopt;
    const auto file = impl_->file;
    // Compared as integers because the view may come from unrelated memory, where ordering raw
    // pointers has no specified result.
    const auto begin = reinterpret_cast<std::uintptr_t>(file.data());
    const auto at = reinterpret_cast<std::uintptr_t>(view.data());
    // Each test guards the subtraction in the next, so nothing wraps. In a 1000-byte file, a view
    // of 150 bytes at 900 is refused, as only 100 bytes remain; an empty view at 1000 is accepted.
    if (at < begin || at - begin > file.size() || view.size() > file.size() - (at - begin)) return std::nullopt;
    return FileRange{mapped->descriptor(), at - begin};
}

}  // namespace sirm::zip
