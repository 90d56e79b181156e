#pragma once
// The update facility: ask the configured endpoint for the release manifest, compare the offered version
// with the running one, download the package, check its signature against the configured public key and
// put it in place of the running executable, then restart through the normal exit path.
//
// Every call blocks on the network or the disk: run them on the async runtime's blocking pool.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/plugins/updater/http_get.hpp"
#include "shell/plugins/updater/minisign.hpp"
#include "support/result/result.hpp"
#include "support/semver/version.hpp"

namespace shell::updater {

class UpdaterError {
public:
    enum class Kind : std::uint8_t {
        Settings,   // the "updater" settings lack an endpoint or a usable public key
        Transfer,   // no answer, a stalled transfer, a URL that is not http(s)
        Status,     // an answer outside 2xx
        Manifest,   // the release manifest does not read, or offers nothing for this platform
        Signature,  // the package does not verify against the configured key
        Install,    // the new executable could not be put in place
    };
    UpdaterError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    Kind kind_;
    std::string text_;
};

// The "updater" configuration object: {"endpoints": [URL, ...], "pubkey": Base64 of a public-key file}.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
};
[[nodiscard]] sirm::Result<UpdaterSettings, UpdaterError> read_updater_settings(const nlohmann::json& config);

// What a check found: a newer version and where to get it.
struct Update {
    sirm::semver::Version version;
    sirm::semver::Version current_version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string download_url;
    std::string signature;  // Base64 of the signature file
};

using ProgressCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
using FinishedCallback = std::function<void()>;

class Updater {
public:
    struct Options {
        std::vector<std::string> endpoints;
        PublicKey key;
        sirm::semver::Version current_version;
        std::string platform_key;
        TransferLimits limits;
        std::filesystem::path executable;  // the file an install replaces
        std::function<void()> restart;     // called after a successful install
    };
    explicit Updater(Options options) : options_(std::move(options)) {}

    // The endpoints in order until one answers with a manifest; an update only when the offered version is
    // of higher precedence than the running one.
    [[nodiscard]] sirm::Result<std::optional<Update>, UpdaterError> check() const;
    // The whole package, held in memory; `on_progress` for every chunk, `on_finished` once after the last.
    [[nodiscard]] sirm::Result<std::vector<std::uint8_t>, UpdaterError> download(
        const Update& update, const ProgressCallback& on_progress, const FinishedCallback& on_finished) const;
    // Verifies `package` against the update's signature and the configured key.
    [[nodiscard]] sirm::Result<void, UpdaterError> verify_signature(const Update& update,
                                                                    std::span<const std::uint8_t> package) const;
    // Verifies, replaces the executable, then asks for the restart. Nothing unverified is written.
    [[nodiscard]] sirm::Result<void, UpdaterError> install(const Update& update,
                                                           std::span<const std::uint8_t> package) const;
    [[nodiscard]] sirm::Result<void, UpdaterError> download_and_install(const Update& update,
                                                                        const ProgressCallback& on_progress,
                                                                        const FinishedCallback& on_finished) const;

    [[nodiscard]] const Options& options() const { return options_; }

private:
    Options options_;
};

class UpdaterBuilder {
public:
    UpdaterBuilder(UpdaterSettings settings, sirm::semver::Version current_version);

    UpdaterBuilder& executable(std::filesystem::path path);
    UpdaterBuilder& restart(std::function<void()> restart);
    UpdaterBuilder& limits(TransferLimits limits);
    UpdaterBuilder& platform_key(std::string key);

    // Fails when there is no endpoint or the public key is missing or malformed.
    [[nodiscard]] sirm::Result<Updater, UpdaterError> build() const;

private:
    UpdaterSettings settings_;
    Updater::Options options_;
};

}  // namespace shell::updater
