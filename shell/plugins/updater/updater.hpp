#pragma once
// The update facility: ask the configured endpoint for the release manifest, compare the offered version
// with the running one, download the package, check its signature against the configured public key and
// put it in place of the running executable, then restart through the normal exit path.
//
// Every call blocks on the network or the disk: run them on the async runtime's blocking pool.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/plugins/updater/http_get.hpp"
#include "shell/plugins/updater/install.hpp"
#include "shell/plugins/updater/minisign.hpp"
#include "shell/plugins/updater/signed_version.hpp"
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

// The release manifest: answered within 10 s (connect included) and no larger than 1 MiB.
inline constexpr std::chrono::seconds kManifestDeadline{10};
inline constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
// The package: no larger than 512 MiB, and refused when it averages under 1 KiB/s over 30 s.
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;
[[nodiscard]] TransferLimits default_manifest_limits();
[[nodiscard]] TransferLimits default_package_limits();

using ProgressCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
using FinishedCallback = std::function<void()>;

class Updater {
public:
    struct Options {
        std::vector<std::string> endpoints;
        PublicKey key;
        sirm::semver::Version current_version;
        std::string platform_key;
        TransferLimits manifest_limits = default_manifest_limits();
        TransferLimits package_limits = default_package_limits();
        std::filesystem::path executable;  // the file an install replaces
        std::function<void()> restart;     // called after a successful install
    };
    explicit Updater(Options options) : options_(std::move(options)) {}

    // The endpoints in order until one answers with a manifest; an update only when the offered version is
    // of higher precedence than the running one.
    [[nodiscard]] sirm::Result<std::optional<Update>, UpdaterError> check() const;
    // The package streamed into a private temporary file beside the executable (never whole in memory);
    // `on_progress` for every chunk, `on_finished` once after the last. The file is gone when dropped.
    [[nodiscard]] sirm::Result<StagedExecutable, UpdaterError> download(const Update& update,
                                                                       const ProgressCallback& on_progress,
                                                                       const FinishedCallback& on_finished) const;
    // Verifies the package against the update's signature and the configured key, and that the signature's
    // trusted comment names the version the manifest offers.
    [[nodiscard]] sirm::Result<void, UpdaterError> verify_signature(const Update& update,
                                                                    const StagedExecutable& package) const;
    // Verifies, renames the package over the executable, then asks for the restart. Nothing unverified is
    // put in place.
    [[nodiscard]] sirm::Result<void, UpdaterError> install(const Update& update, StagedExecutable package) const;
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
    UpdaterBuilder& manifest_limits(TransferLimits limits);
    UpdaterBuilder& package_limits(TransferLimits limits);
    UpdaterBuilder& platform_key(std::string key);

    // Fails when there is no endpoint or the public key is missing or malformed.
    [[nodiscard]] sirm::Result<Updater, UpdaterError> build() const;

private:
    UpdaterSettings settings_;
    Updater::Options options_;
};

}  // namespace shell::updater
