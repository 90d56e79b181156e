/*
 * Reads the release manifest's JSON into a ReleaseManifest and names the platform entry this build
 * looks for. Parsing stops at the first field that is missing or of the wrong type and returns a
 * message saying which, so a caller gets a complete manifest or none.
 */
#include "shell/plugins/updater/release_manifest.hpp"

#include <nlohmann/json.hpp>

namespace shell::updater {
namespace {

sirm::Result<std::string, std::string> text_field(const nlohmann::json& object, const char* key,
                                                  std::string_view where) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return sirm::fail("the release manifest has no text \"" + std::string(key) + "\"" + std::string(where));
    }
    return it->get<std::string>();
}

// Absent and null both mean no value; a value of another type is an error rather than being
// dropped.
sirm::Result<std::optional<std::string>, std::string> optional_text(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return sirm::fail("the release manifest's \"" + std::string(key) + "\" is not a text");
    return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

sirm::Result<ReleaseManifest, std::string> parse_release_manifest(std::string_view json_text) {
    // With exceptions turned off, bad JSON gives a discarded value, which the next line turns into
    // an error.
    const nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
    if (doc.is_discarded()) return sirm::fail(std::string("the release manifest is not JSON"));
    if (!doc.is_object()) return sirm::fail(std::string("the release manifest is not a JSON object"));

    ReleaseManifest manifest;
    SIRM_TRY(const std::string version_text, text_field(doc, "version", ""));
    auto version = sirm::semver::parse(version_text);
    if (!version) {
        return sirm::fail("the release manifest's version \"" + version_text + "\" is not a semantic version: " +
                          version.error().message);
    }
    manifest.version = std::move(version).value();
    SIRM_TRY(manifest.notes, optional_text(doc, "notes"));
    SIRM_TRY(manifest.pub_date, optional_text(doc, "pub_date"));

    const auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) {
        return sirm::fail(std::string("the release manifest has no object \"platforms\""));
    }
    // Every entry is checked, not just the one for this machine, so one platform without a text
    // "url" or "signature" makes the whole manifest fail. An empty object passes here; check()
    // reports the missing platform.
    for (const auto& [key, entry] : platforms->items()) {
        const std::string where = " for platform \"" + key + "\"";
        if (!entry.is_object()) return sirm::fail("the release manifest's entry" + where + " is not an object");
        SIRM_TRY(std::string url, text_field(entry, "url", where));
        SIRM_TRY(std::string signature, text_field(entry, "signature", where));
        manifest.platforms.emplace(key, PlatformRelease{std::move(url), std::move(signature)});
    }
    return manifest;
}

// Chosen when compiled, by target processor: a 32-bit x86 build reports linux-i686 even on a
// 64-bit system.
std::string_view current_platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

}  // namespace shell::updater
