#pragma once
// Channels that pages make and pass as call arguments, and reading a call's arguments with the shell's
// error texts. A channel carries JSON values to the page's handler in the order they were sent, for as
// long as the document that made it is loaded.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/args.hpp"
#include "shell/error.hpp"
#include "shell/invoke.hpp"
#include "support/result/result.hpp"

namespace shell {

namespace detail {
class ChannelSender;
}

class Channel {
public:
    explicit Channel(std::shared_ptr<const detail::ChannelSender> sender) : sender_(std::move(sender)) {}

    // Fails with ErrorKind::Closed, sending nothing, once the page navigated away, reloaded or closed:
    // its owner can stop sending.
    sirm::Result<void, Error> send(const nlohmann::json& value) const;
    // Sends JSON text that is compact and valid already (a writer's output), as written.
    sirm::Result<void, Error> send_json(std::string json_text) const;
    [[nodiscard]] bool is_open() const;

private:
    std::shared_ptr<const detail::ChannelSender> sender_;
};

// The call's argument `key`, with the invalid-argument text as an InvalidArgument error.
template <class T>
[[nodiscard]] sirm::Result<T, Error> arg(const Invoke& invoke, std::string_view key) {
    auto read = argument<T>(invoke.command(), invoke.args(), key);
    if (!read) return sirm::fail(Error(ErrorKind::InvalidArgument, std::move(read).error()));
    return std::move(read).value();
}
template <class T>
[[nodiscard]] sirm::Result<std::optional<T>, Error> optional_arg(const Invoke& invoke, std::string_view key) {
    auto read = optional_argument<T>(invoke.command(), invoke.args(), key);
    if (!read) return sirm::fail(Error(ErrorKind::InvalidArgument, std::move(read).error()));
    return std::move(read).value();
}

// The channel the page passed as `key`; the invalid-channel text when the value is no channel reference.
[[nodiscard]] sirm::Result<Channel, Error> channel_arg(const Invoke& invoke, std::string_view key);

}  // namespace shell
