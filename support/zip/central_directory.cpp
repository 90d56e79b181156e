/*
 * Indexes a zip archive held in memory by working backwards from its end. The end record is found
 * first, then replaced by its ZIP64 counterpart where one exists, and both forms yield the same
 * 64-bit count, size, offset and limit. Those values are checked against the file before the
 * directory is cut out and walked header by header. Each header becomes an Entry, with values too
 * large for its own fields taken from the ZIP64 extra field. The first failure ends the read, so a
 * caller gets the complete index or an error.
 */
#include "support/zip/central_directory.hpp"

#include "support/zip/little_endian.hpp"
#include "support/zip/name_decoding.hpp"

#include <string>
#include <string_view>

namespace sirm::zip::detail {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUtf8NameFlag = 0x0800;

// Holds the values of either record form, so the fields are 64 bits wide even though the classic
// record stores 16 and 32 bits.
struct EndRecord {
    std::uint64_t entry_count = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    std::uint64_t limit = 0;  // the directory ends at or before this offset
};

// The end of central directory record is the last one whose comment reaches exactly to the end of file.
std::optional<std::size_t> find_end_record(std::span<const std::uint8_t> file) {
    if (file.size() < kEndSize) return std::nullopt;
    const std::size_t last = file.size() - kEndSize;
    // The comment length is a 16-bit field, so the record cannot start earlier than this. For a
    // file of 100000 bytes, last is 99978 and first is 34443.
    const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    // The test runs before the decrement, so the body sees last down to first inclusive, and a
    // first of 0 ends the loop without the unsigned index wrapping inside it.
    for (std::size_t at = last + 1; at-- > first;) {
        if (u32_at(file, at) == kEndSignature && at + kEndSize + u16_at(file, at + 20) == file.size()) return at;
    }
    return std::nullopt;
}

Result<EndRecord, Error> read_end_records(std::span<const std::uint8_t> file) {
    const auto end_at = find_end_record(file);
    if (!end_at) return fail(Error::not_an_archive());
    const std::size_t at = *end_at;

    const std::uint16_t disk = u16_at(file, at + 4);
    const std::uint16_t directory_disk = u16_at(file, at + 6);
    const std::uint16_t entries_on_disk = u16_at(file, at + 8);
    EndRecord end{.entry_count = u16_at(file, at + 10),
                  .directory_size = u32_at(file, at + 12),
                  .directory_offset = u32_at(file, at + 16),
                  .limit = at};
    // An all-ones field is the format's marker for a value kept in the ZIP64 record. It only
    // decides whether a locator without its record is an error.
    const bool saturated = disk == 0xFFFF || directory_disk == 0xFFFF || entries_on_disk == 0xFFFF ||
                           end.entry_count == 0xFFFF || end.directory_size == 0xFFFFFFFF ||
                           end.directory_offset == 0xFFFFFFFF;

    // The locator has to sit directly before the end record. The size test comes first because the
    // subtraction would wrap for an end record in the first 20 bytes.
    const bool has_locator = at >= kZip64LocatorSize && u32_at(file, at - kZip64LocatorSize) == kZip64LocatorSignature;
    if (has_locator) {
        const std::size_t locator = at - kZip64LocatorSize;
        const std::uint64_t record = u64_at(file, locator + 8);
        const std::uint32_t total_disks = u32_at(file, locator + 16);
        // The record must lie wholly before the locator. These 20 bytes may match the locator
        // signature by chance, so when no record is found and nothing is saturated, the classic
        // values are used.
        const bool record_found = fits(record, kZip64EndSize, locator) && u32_at(file, record) == kZip64EndSignature;
        if (record_found) {
            // Some writers leave the disk total at 0; anything above one disk is a split archive.
            if (u32_at(file, locator + 4) != 0 || total_disks > 1) return fail(Error::multi_disk());
            const std::uint32_t disk64 = u32_at(file, record + 16);
            const std::uint32_t directory_disk64 = u32_at(file, record + 20);
            const std::uint64_t on_disk64 = u64_at(file, record + 24);
            end.entry_count = u64_at(file, record + 32);
            end.directory_size = u64_at(file, record + 40);
            end.directory_offset = u64_at(file, record + 48);
            // The directory must now end before the ZIP64 record, which itself precedes the
            // classic one.
            end.limit = record;
            if (disk64 != 0 || directory_disk64 != 0) return fail(Error::multi_disk());
            if (on_disk64 != end.entry_count) return fail(Error::multi_disk());
            return end;
        }
        if (saturated) return fail(Error::corrupt("the ZIP64 end of central directory record is missing"));
    }
    // Without ZIP64 records, saturated fields are taken at face value: 65535 entries is a legal count, and
    // an impossible offset or size fails the checks that follow.
    if (disk != 0 || directory_disk != 0) return fail(Error::multi_disk());
    if (entries_on_disk != end.entry_count) return fail(Error::multi_disk());
    return end;
}

// Marks which header fields hold the all-ones marker. The extra field stores values for just
// those, so these flags also determine where each value lies.
struct Zip64Fields {
    bool uncompressed = false;
    bool compressed = false;
    bool offset = false;
    bool disk = false;
};

// Fills the entry's saturated fields from its ZIP64 extended information field.
Result<void, Error> apply_zip64_extra(std::span<const std::uint8_t> extra, Zip64Fields wanted, Entry& entry,
                                      std::uint32_t& disk_start) {
    std::size_t at = 0;
    // The position never passes the end of the extra data, because each size is checked before it
    // is added, so this subtraction cannot wrap.
    while (extra.size() - at >= 4) {
        const std::uint16_t id = u16_at(extra, at);
        const std::uint16_t size = u16_at(extra, at + 2);
        at += 4;
        if (size > extra.size() - at) break;  // a malformed tail: ignore it unless ZIP64 values are needed
        if (id == kZip64ExtraId) {
            const auto field = extra.subspan(at, size);
            std::size_t pos = 0;
            // Takes the next 8 bytes, so the calls below must keep the format's order. With only
            // the compressed size and offset wanted, they come from bytes 0 to 7 and 8 to 15, and
            // a wanted disk number would follow at 16.
            auto take64 = [&](std::uint64_t& value) {
                if (field.size() - pos < 8) return false;
                value = u64_at(field, pos);
                pos += 8;
                return true;
            };
            bool ok = true;
            if (wanted.uncompressed) ok = ok && take64(entry.uncompressed_size);
            if (wanted.compressed) ok = ok && take64(entry.compressed_size);
            if (wanted.offset) ok = ok && take64(entry.local_header_offset);
            if (ok && wanted.disk) {
                if (field.size() - pos < 4) {
                    ok = false;
                } else {
                    disk_start = u32_at(field, pos);
                }
            }
            if (!ok) return fail(Error::corrupt("entry \"" + entry.name + "\" has a short ZIP64 extra field"));
            // The first ZIP64 field settles the matter; later ones are not looked at.
            return {};
        }
        at += size;
    }
    if (wanted.uncompressed || wanted.compressed || wanted.offset || wanted.disk) {
        return fail(Error::corrupt("entry \"" + entry.name + "\" lacks its ZIP64 extra field"));
    }
    return {};
}

}  // namespace

Result<CentralDirectory, Error> read_central_directory(std::span<const std::uint8_t> file) {
    SIRM_TRY(const EndRecord end, read_end_records(file));
    if (!fits(end.directory_offset, end.directory_size, end.limit)) {
        return fail(Error::corrupt("the central directory lies outside the file"));
    }
    // Every header takes at least 46 bytes, which caps the count by the file size before anything is reserved.
    if (end.entry_count > end.directory_size / kCentralHeaderSize) {
        return fail(Error::corrupt("the entry count does not fit the central directory"));
    }

    const auto directory = file.subspan(end.directory_offset, end.directory_size);
    CentralDirectory result;
    result.offset = end.directory_offset;
    result.entries.reserve(end.entry_count);
    result.stored_names.reserve(end.entry_count);

    std::size_t at = 0;
    for (std::uint64_t index = 0; index < end.entry_count; ++index) {
        if (directory.size() - at < kCentralHeaderSize || u32_at(directory, at) != kCentralHeaderSignature) {
            return fail(Error::corrupt("central directory entry " + std::to_string(index) + " is missing"));
        }
        const std::uint16_t name_length = u16_at(directory, at + 28);
        const std::uint16_t extra_length = u16_at(directory, at + 30);
        const std::uint16_t comment_length = u16_at(directory, at + 32);
        // The sum is made in size_t, since three 16-bit lengths can reach 196605.
        const std::size_t variable = std::size_t{name_length} + extra_length + comment_length;
        if (directory.size() - at - kCentralHeaderSize < variable) {
            return fail(Error::corrupt("central directory entry " + std::to_string(index) + " is truncated"));
        }

        Entry entry;
        entry.flags = u16_at(directory, at + 8);
        entry.method = u16_at(directory, at + 10);
        entry.crc32 = u32_at(directory, at + 16);
        entry.compressed_size = u32_at(directory, at + 20);
        entry.uncompressed_size = u32_at(directory, at + 24);
        // Widened to 32 bits because the ZIP64 extra field stores the disk number in that width.
        std::uint32_t disk_start = u16_at(directory, at + 34);
        entry.local_header_offset = u32_at(directory, at + 42);

        const std::size_t name_at = at + kCentralHeaderSize;
        const std::string_view raw_name(reinterpret_cast<const char*>(directory.data() + name_at), name_length);
        auto name = decode_entry_name(raw_name, (entry.flags & kUtf8NameFlag) != 0);
        if (!name) {
            return fail(Error::corrupt("the name of central directory entry " + std::to_string(index) +
                                       " is not valid UTF-8"));
        }
        // Set before the ZIP64 step, whose error texts quote the entry's name.
        entry.name = std::move(*name);

        const Zip64Fields wanted{.uncompressed = entry.uncompressed_size == 0xFFFFFFFF,
                                 .compressed = entry.compressed_size == 0xFFFFFFFF,
                                 .offset = entry.local_header_offset == 0xFFFFFFFF,
                                 .disk = disk_start == 0xFFFF};
        SIRM_TRY_VOID(apply_zip64_extra(directory.subspan(name_at + name_length, extra_length), wanted, entry,
                                        disk_start));
        // Tested only after the ZIP64 step, since 0xFFFF in the header may stand for a real disk
        // number of 0.
        if (disk_start != 0) return fail(Error::multi_disk());

        // The offset counts from the start of the file and the length is that of the raw bytes,
        // which decoding may change. With the directory at 1000, the first name lies at 1046. Both
        // vectors grow together, which keeps their indexes matched.
        result.stored_names.push_back({.offset = end.directory_offset + name_at, .length = name_length});
        result.entries.push_back(std::move(entry));
        at += kCentralHeaderSize + variable;
    }
    return result;
}

}  // namespace sirm::zip::detail
