#include "support/zip/decompress.hpp"

#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace sirm::zip::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// zlib and libbz2 count in unsigned int; feed them in slices no larger than this.
constexpr std::size_t kMaxSlice = std::size_t{1} << 30;

unsigned int slice(std::size_t remaining) { return static_cast<unsigned int>(std::min(remaining, kMaxSlice)); }

// Room for the first output: the declared size when small, else a multiple of the input. The buffer then
// grows with the output, so memory follows what the stream really holds and not what the archive claims.
constexpr std::size_t kFirstChunk = 64 * 1024;

// The output of one decompression: a buffer that grows up to the declared size, then a one-byte probe that
// shows whether the stream holds more than that.
class Output {
public:
    Output(std::size_t declared, std::size_t input_size) : declared_(declared) {
        buffer_.resize(std::min(declared, std::max(kFirstChunk, input_size * 4)));
    }

    // Where the decoder may write next; never empty.
    std::span<std::uint8_t> space() {
        if (written_ == buffer_.size() && buffer_.size() < declared_) {
            buffer_.resize(std::min(declared_, buffer_.size() * 2 + kFirstChunk));
        }
        if (written_ < buffer_.size()) return std::span(buffer_).subspan(written_);
        return probe_;
    }

    // Records `produced` bytes written into the last space(); false once bytes went into the probe.
    bool advance(std::size_t produced) {
        if (written_ < buffer_.size()) {
            written_ += produced;
            return true;
        }
        if (produced > 0) overflowed_ = true;
        return !overflowed_;
    }

    Result<Bytes, Error> finish(std::string_view entry) && {
        if (overflowed_) return fail(Error::larger_than_declared(entry, declared_));
        if (written_ != declared_) return fail(Error::smaller_than_declared(entry, written_, declared_));
        return std::move(buffer_);
    }

private:
    Bytes buffer_;
    std::size_t declared_;
    std::size_t written_ = 0;
    std::array<std::uint8_t, 1> probe_{};
    bool overflowed_ = false;
};

// How far a raw inflate got: the input it consumed and whether the stream ended.
struct InflateEnd {
    std::size_t consumed = 0;
    bool stream_ended = false;
};

// Drives zlib over `input` into `out` (space() and advance() as Output has them) until the stream ends, the
// output refuses more, or the data is bad.
template <class Sink>
Result<InflateEnd, Error> inflate_into(std::span<const std::uint8_t> input, Sink& out, std::string_view entry) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fail(Error::decompression(entry, "out of memory"));
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);

    InflateEnd end;
    while (true) {
        stream.next_in = const_cast<Bytef*>(input.data() + end.consumed);
        stream.avail_in = slice(input.size() - end.consumed);
        const unsigned int in_before = stream.avail_in;
        const auto space = out.space();
        stream.next_out = space.data();
        stream.avail_out = slice(space.size());
        const unsigned int out_before = stream.avail_out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        end.consumed += in_before - stream.avail_in;
        const std::size_t produced = out_before - stream.avail_out;
        if (!out.advance(produced)) return end;
        if (status == Z_STREAM_END) {
            end.stream_ended = true;
            return end;
        }
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
            return fail(Error::decompression(entry, stream.msg != nullptr ? stream.msg : "invalid deflate data"));
        }
        // No progress (Z_BUF_ERROR): the input ran out before the end of the stream.
        if (produced == 0 && in_before == stream.avail_in) {
            return fail(Error::decompression(entry, "the deflate stream is truncated"));
        }
    }
}

Result<Bytes, Error> inflate_raw(std::span<const std::uint8_t> input, std::size_t declared,
                                 std::string_view entry) {
    Output out(declared, input.size());
    SIRM_TRY_VOID(inflate_into(input, out, entry));
    return std::move(out).finish(entry);
}

// An output that keeps nothing: each slice goes through one small window, counted and added to a CRC-32.
class CheckedCount {
public:
    explicit CheckedCount(std::size_t declared) : declared_(declared) {}

    std::span<std::uint8_t> space() { return window_; }

    bool advance(std::size_t produced) {
        crc_ = crc32_z(crc_, window_.data(), produced);
        total_ += produced;
        return total_ <= declared_;
    }

    Result<void, Error> finish(std::uint32_t crc, std::string_view entry) const {
        if (total_ > declared_) return fail(Error::larger_than_declared(entry, declared_));
        if (total_ != declared_) return fail(Error::smaller_than_declared(entry, total_, declared_));
        if (static_cast<std::uint32_t>(crc_) != crc) return fail(Error::crc_mismatch(entry));
        return {};
    }

private:
    std::array<std::uint8_t, 64 * 1024> window_{};
    std::size_t declared_;
    std::size_t total_ = 0;
    uLong crc_ = crc32_z(0, nullptr, 0);
};

const char* bzip2_message(int status) {
    switch (status) {
        case BZ_DATA_ERROR: return "invalid bzip2 data";
        case BZ_DATA_ERROR_MAGIC: return "not a bzip2 stream";
        case BZ_MEM_ERROR: return "out of memory";
        default: return "bzip2 decoder error";
    }
}

Result<Bytes, Error> bunzip(std::span<const std::uint8_t> input, std::size_t declared, std::string_view entry) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return fail(Error::decompression(entry, "out of memory"));
    const std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&stream, BZ2_bzDecompressEnd);

    Output out(declared, input.size());
    std::size_t consumed = 0;
    while (true) {
        // libbz2 takes non-const pointers but does not write through next_in.
        stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data() + consumed));
        stream.avail_in = slice(input.size() - consumed);
        const unsigned int in_before = stream.avail_in;
        const auto space = out.space();
        stream.next_out = reinterpret_cast<char*>(space.data());
        stream.avail_out = slice(space.size());
        const unsigned int out_before = stream.avail_out;
        const int status = BZ2_bzDecompress(&stream);
        consumed += in_before - stream.avail_in;
        const std::size_t produced = out_before - stream.avail_out;
        if (!out.advance(produced)) break;
        if (status == BZ_STREAM_END) break;
        if (status != BZ_OK) return fail(Error::decompression(entry, bzip2_message(status)));
        if (produced == 0 && in_before == stream.avail_in) {
            return fail(Error::decompression(entry, "the bzip2 stream is truncated"));
        }
    }
    return std::move(out).finish(entry);
}

struct ZstdContextDeleter {
    void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
};

std::unique_ptr<ZSTD_DCtx, ZstdContextDeleter>& thread_zstd_context() {
    thread_local std::unique_ptr<ZSTD_DCtx, ZstdContextDeleter> context;
    return context;
}

// A context larger than this (its window buffer grew for a large entry) is freed after the read instead of
// staying with the thread.
constexpr std::size_t kMaxKeptZstdContext = std::size_t{8} << 20;

// The current thread's decoding context for one read. It is kept between reads, because creating one costs
// more than decoding most bundle files.
class ZstdLease {
public:
    ZstdLease() = default;
    ZstdLease(const ZstdLease&) = delete;
    ZstdLease& operator=(const ZstdLease&) = delete;
    ~ZstdLease() {
        auto& context = thread_zstd_context();
        if (context && ZSTD_sizeof_DCtx(context.get()) > kMaxKeptZstdContext) context.reset();
    }

    Result<ZSTD_DCtx*, Error> get(std::string_view entry) {
        auto& context = thread_zstd_context();
        if (context) {
            ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only);
            return context.get();
        }
        context.reset(ZSTD_createDCtx());
        if (!context) return fail(Error::decompression(entry, "out of memory"));
        if (ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kMaxZstdWindowLog))) {
            context.reset();
            return fail(Error::decompression(entry, "cannot bound the Zstandard window"));
        }
        return context.get();
    }
};

Result<Bytes, Error> unzstd(std::span<const std::uint8_t> input, std::size_t declared, std::string_view entry) {
    ZstdLease lease;
    SIRM_TRY(ZSTD_DCtx* const context, lease.get(entry));
    ZSTD_inBuffer in{.src = input.data(), .size = input.size(), .pos = 0};
    Output out(declared, input.size());
    while (true) {
        const auto space = out.space();
        ZSTD_outBuffer chunk{.dst = space.data(), .size = space.size(), .pos = 0};
        const std::size_t in_before = in.pos;
        const std::size_t hint = ZSTD_decompressStream(context, &chunk, &in);
        if (ZSTD_isError(hint)) {
            return fail(Error::decompression(entry, ZSTD_getErrorName(hint)));
        }
        if (!out.advance(chunk.pos)) break;
        // A hint of 0 ends a frame; further input would be another frame.
        if (hint == 0 && in.pos == in.size) break;
        if (in.pos == in_before && chunk.pos == 0) {
            return fail(Error::decompression(entry, "the Zstandard stream is truncated"));
        }
    }
    return std::move(out).finish(entry);
}

}  // namespace

// The stream is handed on whole by its callers, so unlike inflate_raw it refuses bytes after the stream's end.
Result<void, Error> check_deflate(std::span<const std::uint8_t> input, std::size_t declared, std::uint32_t crc,
                                  std::string_view entry) {
    const auto out = std::make_unique<CheckedCount>(declared);
    SIRM_TRY(const InflateEnd end, inflate_into(input, *out, entry));
    if (end.stream_ended && end.consumed != input.size()) {
        return fail(Error::decompression(entry, "data follows the deflate stream"));
    }
    return out->finish(crc, entry);
}

Result<Bytes, Error> decompress(Method method, std::span<const std::uint8_t> input, std::size_t declared_size,
                                std::string_view entry) {
    switch (method) {
        case Method::deflate: return inflate_raw(input, declared_size, entry);
        case Method::bzip2: return bunzip(input, declared_size, entry);
        case Method::zstd: return unzstd(input, declared_size, entry);
        case Method::stored: break;
    }
    return fail(Error::unsupported_method(entry, static_cast<std::uint16_t>(method)));
}

}  // namespace sirm::zip::detail
