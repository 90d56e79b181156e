// libFuzzer target: any bytes as the release manifest an update endpoint answers. Whatever reads as one must
// give a version that prints and reads back the same, and each platform's signature, where it reads, a
// trusted comment that the version check answers for without fault; a comment it accepts names the version.
#include "shell/plugins/updater/minisign.hpp"
#include "shell/plugins/updater/release_manifest.hpp"
#include "shell/plugins/updater/signed_version.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace updater = shell::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto manifest = updater::parse_release_manifest(text);
    if (!manifest) {
        if (manifest.error().empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    const std::string version = sirm::semver::to_string(manifest->version);
    const auto again = sirm::semver::parse(version);
    if (!again || sirm::semver::to_string(*again) != version) __builtin_trap();
    for (const auto& [platform, release] : manifest->platforms) {
        const auto signature = updater::parse_signature_setting(release.signature);
        if (!signature) continue;
        const auto bound = updater::check_signed_version(signature->trusted_comment, version);
        if (bound && signature->trusted_comment.find("version:" + version) == std::string::npos) __builtin_trap();
        if (!bound && bound.error().empty()) __builtin_trap();
    }
    return 0;
}
