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

// zlib and libbz2 count in unsigned int; feed them in slices no larger than this.
constexpr std::size_t kMaxSlice = std::size_t{1} << 30;

unsigned int slice(std::size_t remaining) { return static_cast<unsigned int>(std::min(remaining, kMaxSlice)); }

// The progress of one decompression: the output buffer, then a one-byte probe that shows whether the stream
// holds more than the declared size.
struct Output {
    std::span<std::uint8_t> buffer;
    std::size_t written = 0;
    std::array<std::uint8_t, 1> probe{};
    bool overflowed = false;

    std::uint8_t* next() { return written < buffer.size() ? buffer.data() + written : probe.data(); }
    std::size_t room() const { return written < buffer.size() ? buffer.size() - written : probe.size(); }
    // Records `produced` bytes written at next(); returns false once bytes went into the probe.
    bool advance(std::size_t produced) {
        if (written < buffer.size()) {
            written += produced;
            return true;
        }
        if (produced > 0) overflowed = true;
        return !overflowed;
    }
};

Result<void, Error> finish(const Output& out, std::string_view entry) {
    if (out.overflowed) return fail(Error::larger_than_declared(entry, out.buffer.size()));
    if (out.written != out.buffer.size()) {
        return fail(Error::smaller_than_declared(entry, out.written, out.buffer.size()));
    }
    return {};
}

Result<void, Error> inflate_raw(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                std::string_view entry) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fail(Error::decompression(entry, "out of memory"));
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);

    Output out{.buffer = output};
    std::size_t consumed = 0;
    while (true) {
        stream.next_in = const_cast<Bytef*>(input.data() + consumed);
        stream.avail_in = slice(input.size() - consumed);
        const unsigned int in_before = stream.avail_in;
        stream.next_out = out.next();
        stream.avail_out = static_cast<uInt>(out.room());
        const unsigned int out_before = stream.avail_out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        consumed += in_before - stream.avail_in;
        const std::size_t produced = out_before - stream.avail_out;
        if (!out.advance(produced)) break;
        if (status == Z_STREAM_END) break;
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
            return fail(Error::decompression(entry, stream.msg != nullptr ? stream.msg : "invalid deflate data"));
        }
        // No progress (Z_BUF_ERROR): the input ran out before the end of the stream.
        if (produced == 0 && in_before == stream.avail_in) {
            return fail(Error::decompression(entry, "the deflate stream is truncated"));
        }
    }
    return finish(out, entry);
}

const char* bzip2_message(int status) {
    switch (status) {
        case BZ_DATA_ERROR: return "invalid bzip2 data";
        case BZ_DATA_ERROR_MAGIC: return "not a bzip2 stream";
        case BZ_MEM_ERROR: return "out of memory";
        default: return "bzip2 decoder error";
    }
}

Result<void, Error> bunzip(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                           std::string_view entry) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return fail(Error::decompression(entry, "out of memory"));
    const std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&stream, BZ2_bzDecompressEnd);

    Output out{.buffer = output};
    std::size_t consumed = 0;
    while (true) {
        // libbz2 takes non-const pointers but does not write through next_in.
        stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data() + consumed));
        stream.avail_in = slice(input.size() - consumed);
        const unsigned int in_before = stream.avail_in;
        stream.next_out = reinterpret_cast<char*>(out.next());
        stream.avail_out = static_cast<unsigned int>(out.room());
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
    return finish(out, entry);
}

struct ZstdContextDeleter {
    void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
};

// One decoding context per thread, reused across reads: creating one costs more than most bundle files.
Result<ZSTD_DCtx*, Error> thread_zstd_context(std::string_view entry) {
    thread_local std::unique_ptr<ZSTD_DCtx, ZstdContextDeleter> context;
    if (!context) {
        context.reset(ZSTD_createDCtx());
        if (!context) return fail(Error::decompression(entry, "out of memory"));
        if (ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kMaxZstdWindowLog))) {
            context.reset();
            return fail(Error::decompression(entry, "cannot bound the Zstandard window"));
        }
    } else {
        ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only);
    }
    return context.get();
}

Result<void, Error> unzstd(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                           std::string_view entry) {
    SIRM_TRY(ZSTD_DCtx* const context, thread_zstd_context(entry));
    ZSTD_inBuffer in{.src = input.data(), .size = input.size(), .pos = 0};
    Output out{.buffer = output};
    while (true) {
        ZSTD_outBuffer chunk{.dst = out.next(), .size = out.room(), .pos = 0};
        const std::size_t in_before = in.pos;
        const std::size_t hint = ZSTD_decompressStream(context, &chunk, &in);
        if (ZSTD_isError(hint)) {
            ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
            return fail(Error::decompression(entry, ZSTD_getErrorName(hint)));
        }
        if (!out.advance(chunk.pos)) break;
        // A hint of 0 ends a frame; further input would be another frame.
        if (hint == 0 && in.pos == in.size) break;
        if (in.pos == in_before && chunk.pos == 0) {
            return fail(Error::decompression(entry, "the Zstandard stream is truncated"));
        }
    }
    return finish(out, entry);
}

}  // namespace

Result<void, Error> decompress(Method method, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                               std::string_view entry) {
    switch (method) {
        case Method::deflate: return inflate_raw(input, output, entry);
        case Method::bzip2: return bunzip(input, output, entry);
        case Method::zstd: return unzstd(input, output, entry);
        case Method::stored: break;
    }
    return fail(Error::unsupported_method(entry, static_cast<std::uint16_t>(method)));
}

}  // namespace sirm::zip::detail
