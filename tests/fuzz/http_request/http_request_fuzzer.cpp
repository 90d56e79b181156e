// libFuzzer target: any bytes as what a client sends the local server on one connection. The bytes are
// parsed as the server parses them (the HTTP library's request parser with its default limits), request after
// request, and each request is answered from a mounted bundle. Every answer must be one of the server's: 200
// with a file of the bundle and the four headers (and the two of a gzip member for a request that takes gzip,
// whose body then decodes to the file), 400 or 404 as plain text.
#include "tests/fixtures/zip/zip_writer.hpp"
#include "tests/unit/window_manager_plugin/app_cache/gzip_check.hpp"
#include "window_manager_plugin/app_cache/accept_encoding.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"
#include "window_manager_plugin/app_cache/protocol_handler.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace cache = window_manager_plugin::app_cache;
namespace http = boost::beast::http;

const std::map<std::string, std::string>& bundle_files() {
    static const std::map<std::string, std::string> files{
        {"index.html", "<h1>home</h1>"},
        {"main.js", "console.log(1)"},
        {"assets/", ""},
        {"assets/a b.css", "p{}"},
        {"LOGO.PNG", std::string("\x89PNG\r\n\x1a\n", 8)},
    };
    return files;
}

cache::MountedArchives& archives() {
    static cache::MountedArchives* mounted = [] {
        std::vector<sirm::zip::fixtures::FixtureEntry> entries;
        for (const auto& [name, content] : bundle_files()) {
            entries.push_back({.name = name, .content = content, .method = 8});
        }
        const auto bytes = sirm::zip::fixtures::write_archive(entries);
        std::string path = (std::filesystem::temp_directory_path() / "sirm-http-fuzz-XXXXXX").string();
        const int fd = ::mkstemp(path.data());
        if (fd < 0) std::abort();
        ::close(fd);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        auto* result = new cache::MountedArchives;
        if (!cache::mount_archive(result->archives, {"app", "1", path})) std::abort();
        std::filesystem::remove(path);  // the mapping stays valid
        return result;
    }();
    return *mounted;
}

// The content of a gzip member, or a text no file has when it does not decode whole.
std::string gunzip(const std::string& member) {
    return app_cache_test::gunzip(member).value_or(std::string("\0not a member", 13));
}

void check_answer(const cache::Response& answer, bool gzip_accepted) {
    const auto& files = bundle_files();
    switch (answer.status) {
        case 200: {
            if (answer.headers.size() < 4 || answer.headers[1].first != "Cache-Control") __builtin_trap();
            // Every file of the bundle is deflated, so a client that takes gzip gets each one as a member.
            const bool member = answer.headers.size() == 6 && answer.headers[4].second == "gzip";
            if (member != gzip_accepted || (!member && answer.headers.size() != 4)) __builtin_trap();
            const std::string body = member ? gunzip(answer.sent_body()) : answer.sent_body();
            bool from_bundle = false;
            for (const auto& [name, content] : files)
                from_bundle = from_bundle || body == content;
            if (!from_bundle) __builtin_trap();
            break;
        }
        case 400:
        case 404:
            if (answer.headers.size() != 1 || answer.headers[0].second != "text/plain; charset=UTF-8")
                __builtin_trap();
            break;
        default:
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boost::asio::const_buffer rest(data, size);
    // One parser per request, as the server reads each request of a connection afresh.
    while (rest.size() > 0) {
        http::request_parser<http::string_body> parser;
        boost::beast::error_code error;
        std::size_t used = 0;
        while (!parser.is_done()) {
            const std::size_t n = parser.put(boost::asio::buffer(rest + used), error);
            used += n;
            if (error == http::error::need_more) {
                // No more bytes will come: what the server sees when the client closes.
                parser.put_eof(error);
                if (error || !parser.is_done()) return 0;
                break;
            }
            if (error) return 0;  // the server answers 400 and closes
            if (n == 0) return 0;
        }
        const auto& request = parser.get();
        const auto encodings = request[http::field::accept_encoding];
        const bool gzip_accepted = cache::accepts_gzip({encodings.data(), encodings.size()});
        const auto answer =
            cache::handle_request({request.target().data(), request.target().size()}, archives(), gzip_accepted);
        check_answer(answer, gzip_accepted);
        if (!request.keep_alive()) return 0;
        rest += used;
    }
    return 0;
}
