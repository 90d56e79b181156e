/*
 * Runs an update from settings to restart. UpdaterBuilder checks the settings and fills in
 * defaults, and the Updater it builds works through const methods on fixed options. check() yields
 * an Update, which the caller passes to download() for a staged file and then, with that file, to
 * install(), which verifies before it renames. Errors from the helpers arrive as text and get a
 * Kind here for the step that failed. What one step leaves for the next travels in the Update and
 * the StagedExecutable.
 */
#include "shell/plugins/updater/updater.hpp"

#include <nlohmann/json.hpp>

#include "shell/plugins/updater/install.hpp"
#include "shell/plugins/updater/release_manifest.hpp"
#include "support/url/url.hpp"

namespace shell::updater {
namespace {

using Kind = UpdaterError::Kind;

bool is_http_url(const std::string& text) {
    const auto url = sirm::url::Url::parse(text);
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

}  // namespace

TransferLimits default_manifest_limits() {
    return {.connect_timeout = kManifestDeadline, .deadline = kManifestDeadline, .max_body_bytes = kMaxManifestBytes};
}

TransferLimits default_package_limits() {
    // Sets a speed floor and a size cap but no deadline, as the time a package needs depends on
    // its size and the line.
    return {.low_speed_bytes = 1024, .low_speed_time = std::chrono::seconds(30), .max_body_bytes = kMaxPackageBytes};
}

// A missing or wrongly typed "endpoints" or "pubkey" stays empty here and is refused later by
// build(); a non-text entry inside the endpoints list fails at once.
sirm::Result<UpdaterSettings, UpdaterError> read_updater_settings(const nlohmann::json& config) {
    UpdaterSettings settings;
    if (!config.is_object()) return sirm::fail(UpdaterError(Kind::Settings, "the updater has no settings"));
    if (const auto it = config.find("endpoints"); it != config.end() && it->is_array()) {
        for (const auto& endpoint : *it) {
            if (!endpoint.is_string()) {
                return sirm::fail(UpdaterError(Kind::Settings, "an updater endpoint is not a text"));
            }
            settings.endpoints.push_back(endpoint.get<std::string>());
        }
    }
    if (const auto it = config.find("pubkey"); it != config.end() && it->is_string()) {
        settings.pubkey = it->get<std::string>();
    }
    return settings;
}

UpdaterBuilder::UpdaterBuilder(UpdaterSettings settings, sirm::semver::Version current_version)
    : settings_(std::move(settings)) {
    options_.current_version = std::move(current_version);
    options_.platform_key = std::string(current_platform_key());
}

UpdaterBuilder& UpdaterBuilder::executable(std::filesystem::path path) {
    options_.executable = std::move(path);
    return *this;
}
UpdaterBuilder& UpdaterBuilder::restart(std::function<void()> restart) {
    options_.restart = std::move(restart);
    return *this;
}
UpdaterBuilder& UpdaterBuilder::manifest_limits(TransferLimits limits) {
    options_.manifest_limits = limits;
    return *this;
}
UpdaterBuilder& UpdaterBuilder::package_limits(TransferLimits limits) {
    options_.package_limits = limits;
    return *this;
}
UpdaterBuilder& UpdaterBuilder::platform_key(std::string key) {
    options_.platform_key = std::move(key);
    return *this;
}

// Works on a copy of the options, so the builder can be changed and used again. Every endpoint
// must be an http(s) URL, not just the first, so a mistyped fallback shows up here and not when it
// is first needed.
sirm::Result<Updater, UpdaterError> UpdaterBuilder::build() const {
    if (settings_.endpoints.empty()) return sirm::fail(UpdaterError(Kind::Settings, "no update endpoint is set"));
    for (const std::string& endpoint : settings_.endpoints) {
        if (!is_http_url(endpoint)) {
            return sirm::fail(UpdaterError(Kind::Settings, "the update endpoint is not an http(s) URL: " + endpoint));
        }
    }
    if (settings_.pubkey.empty()) return sirm::fail(UpdaterError(Kind::Settings, "no public key is set"));
    auto key = parse_public_key_setting(settings_.pubkey);
    if (!key) return sirm::fail(UpdaterError(Kind::Settings, "the public key is unusable: " + key.error()));

    Updater::Options options = options_;
    options.endpoints = settings_.endpoints;
    options.key = *key;
    // An executable set through the builder wins over the running one.
    if (options.executable.empty()) {
        auto running = running_executable();
        if (!running) return sirm::fail(UpdaterError(Kind::Settings, running.error()));
        options.executable = std::move(running).value();
    }
    return Updater(std::move(options));
}

sirm::Result<std::optional<Update>, UpdaterError> Updater::check() const {
    // Holds the latest endpoint's failure. Transfer, status and manifest errors move on to the
    // next endpoint: if the first times out and the second and last answers 404, the caller sees
    // only the 404.
    std::optional<UpdaterError> last_error;
    for (const std::string& endpoint : options_.endpoints) {
        auto response = http_get(endpoint, "application/json", options_.manifest_limits);
        if (!response) {
            last_error.emplace(Kind::Transfer, std::move(response).error());
            continue;
        }
        if (!is_2xx(response->status)) {
            last_error.emplace(Kind::Status,
                               "Update check request failed with status: " + std::to_string(response->status));
            continue;
        }
        auto manifest = parse_release_manifest(response->body);
        if (!manifest) {
            last_error.emplace(Kind::Manifest, std::move(manifest).error());
            continue;
        }
        // The first readable manifest decides. With 0.85.0 running, an offer of 0.85.0 or 0.84.9
        // ends the check with an empty optional, and later endpoints are not asked.
        if (sirm::semver::compare_precedence(manifest->version, options_.current_version) !=
            std::strong_ordering::greater) {
            return std::optional<Update>{};
        }
        // From here on a fault in the manifest is returned at once rather than trying the next
        // endpoint.
        const auto platform = manifest->platforms.find(options_.platform_key);
        if (platform == manifest->platforms.end()) {
            return sirm::fail(UpdaterError(
                Kind::Manifest, "the release manifest offers no package for platform " + options_.platform_key));
        }
        if (!is_http_url(platform->second.url)) {
            return sirm::fail(
                UpdaterError(Kind::Manifest, "the package URL is not an http(s) URL: " + platform->second.url));
        }
        return std::optional<Update>(Update{
            .version = manifest->version,
            .current_version = options_.current_version,
            .notes = manifest->notes,
            .pub_date = manifest->pub_date,
            .download_url = platform->second.url,
            .signature = platform->second.signature,
        });
    }
    // Reached only when each endpoint failed, and every such pass set last_error. This relies on
    // the list not being empty, which build() checks.
    return sirm::fail(std::move(*last_error));
}

sirm::Result<StagedExecutable, UpdaterError> Updater::download(const Update& update,
                                                               const ProgressCallback& on_progress,
                                                               const FinishedCallback& on_finished) const {
    // Created before the request, so a failure to create it costs no traffic. Each early return
    // below drops the staged file and with it the temporary file.
    auto staged = StagedExecutable::create(options_.executable);
    if (!staged) return sirm::fail(UpdaterError(Kind::Install, std::move(staged).error()));
    const BodyWriter write = [&staged](std::string_view chunk) -> std::optional<std::string> {
        if (auto written = staged->write(chunk); !written) return std::move(written).error();
        return std::nullopt;
    };
    auto status = http_stream(update.download_url, "application/octet-stream", options_.package_limits, write,
                              on_progress);
    if (!status) return sirm::fail(UpdaterError(Kind::Transfer, std::move(status).error()));
    if (!is_2xx(*status)) {
        return sirm::fail(UpdaterError(Kind::Status, "Download request failed with status: " + std::to_string(*status)));
    }
    if (auto flushed = staged->finish(); !flushed) return sirm::fail(UpdaterError(Kind::Install, std::move(flushed).error()));
    // The content is flushed by now but not yet verified, so this call means only that the
    // download is complete.
    if (on_finished) on_finished();
    return std::move(*staged);
}

sirm::Result<void, UpdaterError> Updater::verify_signature(const Update& update, const StagedExecutable& package) const {
    auto signature = parse_signature_setting(update.signature);
    if (!signature) return sirm::fail(UpdaterError(Kind::Signature, "unusable signature: " + signature.error()));
    // Comes before the version check because it also proves the trusted comment, which until then
    // is just text from the manifest.
    auto verified = verify_file(options_.key, *signature, package.path());
    if (!verified) return sirm::fail(UpdaterError(Kind::Signature, std::move(verified).error()));
    // A package signed for another release must not install under this one's number: no replay of old ones.
    auto bound = check_signed_version(signature->trusted_comment, sirm::semver::to_string(update.version));
    if (!bound) return sirm::fail(UpdaterError(Kind::Signature, std::move(bound).error()));
    return {};
}

// Takes the package by value, so a failed check or rename drops it and removes the temporary file
// while the executable stays as it was.
sirm::Result<void, UpdaterError> Updater::install(const Update& update, StagedExecutable package) const {
    SIRM_TRY_VOID(verify_signature(update, package));
    auto replaced = package.install();
    if (!replaced) return sirm::fail(UpdaterError(Kind::Install, std::move(replaced).error()));
    // Comes last, because the rename must be done for a restart to pick up the new file. Without a
    // restart function the running process carries on with the old code.
    if (options_.restart) options_.restart();
    return {};
}

sirm::Result<void, UpdaterError> Updater::download_and_install(const Update& update,
                                                               const ProgressCallback& on_progress,
                                                               const FinishedCallback& on_finished) const {
    SIRM_TRY(StagedExecutable package, download(update, on_progress, on_finished));
    return install(update, std::move(package));
}

}  // namespace shell::updater
