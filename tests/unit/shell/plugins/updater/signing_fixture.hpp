#pragma once
// Keys and signatures made by the minisign command-line tool in a private temporary folder.
#include <sodium.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// A new private folder under the temporary folder, named after `prefix`.
inline std::filesystem::path fresh_folder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string base64(const std::string& bytes) {
    if (sodium_init() < 0) return {};
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

class SigningKey {
public:
    explicit SigningKey(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        run("minisign -G -W -f -p " + (folder_ / "key.pub").string() + " -s " + (folder_ / "key.sec").string());
    }

    // The two-line public-key file.
    [[nodiscard]] std::string public_key_file() const { return read_text(folder_ / "key.pub"); }
    // The form the "updater" settings carry.
    [[nodiscard]] std::string public_key_setting() const { return base64(public_key_file()); }

    // The four-line signature file of `data`; `prehashed` false makes the plain (legacy) form.
    [[nodiscard]] std::string sign(const std::string& data, bool prehashed = true,
                                   const std::string& trusted_comment = "timestamp:1765843200 version:0.85.0") const {
        const auto message = folder_ / "message";
        const auto signature = folder_ / "message.sig";
        write_text(message, data);
        run("minisign -S -s " + (folder_ / "key.sec").string() + " -m " + message.string() + " -x " +
            signature.string() + " -t '" + trusted_comment + "'" + (prehashed ? "" : " -l"));
        return read_text(signature);
    }

private:
    static void run(const std::string& command) {
        if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
    }
    std::filesystem::path folder_;
};

}  // namespace test_support
