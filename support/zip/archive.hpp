#pragma once
// Reader for zip archives (bundles): maps the file, indexes the central directory once at open and reads
// single entries on demand. Every const member may be called from many threads at once on one archive.
//
// Typical use: Archive::open(path) (an io error concerns the file itself, any other kind its contents), then
// check(i) for every entry to refuse a bundle with unreadable entries up front; per request find(name), then
// read(index) for an owned buffer or read_shared(index) to borrow stored entries from the mapping.
#include "support/result/result.hpp"
#include "support/zip/entry.hpp"
#include "support/zip/error.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sirm::zip {

using Bytes = std::vector<std::uint8_t>;

// The content of one entry: a view into the archive's mapping (stored entries) or a buffer of its own.
// A borrowed view stays valid for as long as the Archive it came from, also after that Archive is moved.
class EntryBytes {
public:
    EntryBytes() = default;
    // Move-only: a copy of an owned buffer would leave the view pointing into the original.
    EntryBytes(EntryBytes&&) noexcept = default;
    EntryBytes& operator=(EntryBytes&&) noexcept = default;
    EntryBytes(const EntryBytes&) = delete;
    EntryBytes& operator=(const EntryBytes&) = delete;
    static EntryBytes borrowed(std::span<const std::uint8_t> view) noexcept;
    static EntryBytes owned(Bytes bytes) noexcept;

    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return view_; }
    [[nodiscard]] std::size_t size() const noexcept { return view_.size(); }
    [[nodiscard]] bool is_borrowed() const noexcept { return borrowed_; }
    // The bytes as a buffer of their own (copies a borrowed view).
    [[nodiscard]] Bytes to_bytes() &&;

private:
    Bytes owned_;
    std::span<const std::uint8_t> view_;
    bool borrowed_ = false;
};

class Archive {
public:
    // An entry whose declared or actual uncompressed size exceeds this is refused.
    static constexpr std::uint64_t max_entry_size = 256ull * 1024 * 1024;

    // Maps the file read-only and indexes its central directory. Errors: io (open/stat/map), otherwise the
    // archive's own (not_an_archive, corrupt, multi_disk).
    [[nodiscard]] static Result<Archive, Error> open(const std::filesystem::path& path);
    // The same over bytes in memory, which the archive keeps.
    [[nodiscard]] static Result<Archive, Error> from_bytes(Bytes bytes);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    // Entries in central-directory order; indexes are 0 .. size()-1.
    [[nodiscard]] std::size_t size() const noexcept;
    [[nodiscard]] std::span<const Entry> entries() const noexcept;
    [[nodiscard]] const Entry& entry(std::size_t index) const { return entries()[index]; }

    // The index of the entry with exactly this name (the first one if a name repeats). Reads no file data.
    [[nodiscard]] std::optional<std::size_t> find(std::string_view name) const noexcept;

    // Opens an entry without decompressing it: checks its local header against the central directory and
    // refuses encrypted entries and unsupported methods.
    [[nodiscard]] Result<void, Error> check(std::size_t index) const;

    // The entry's complete content, decompressed into a new buffer and checked against its size and CRC-32.
    // Everything check() refuses is refused here too, and so is a declared size over max_entry_size.
    [[nodiscard]] Result<Bytes, Error> read(std::size_t index) const;
    // The same, but a stored entry comes back as a view into the mapping, without a copy.
    [[nodiscard]] Result<EntryBytes, Error> read_shared(std::size_t index) const;
    // A deflated entry's compressed data as it lies in the mapping, for handing on without inflating it. The
    // first call inflates it once into a scratch window to check it against its size and CRC-32, and refuses
    // it as read() would, or when bytes follow the end of its stream; later calls only look it up. An entry
    // of another method is refused as unsupported_method.
    [[nodiscard]] Result<std::span<const std::uint8_t>, Error> deflate_stream(std::size_t index) const;

    // Where the bytes of `view` (a view this archive handed out of its mapping) lie in the archive's file: its
    // descriptor, open for as long as the archive, and their offset, for a kernel copy such as sendfile.
    // Nothing for an archive opened from bytes in memory, or a view from elsewhere.
    struct FileRange {
        int descriptor = -1;
        std::uint64_t offset = 0;
    };
    [[nodiscard]] std::optional<FileRange> file_range(std::span<const std::uint8_t> view) const noexcept;

private:
    struct Impl;
    explicit Archive(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sirm::zip
