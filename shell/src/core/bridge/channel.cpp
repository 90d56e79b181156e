/*
 * Gives the program's code a channel into a page by wrapping the bridge's sender and turning its
 * text errors into Error values: InvalidArgument when the call's argument yields no channel id,
 * Closed when the page is gone.
 */
#include "shell/channel.hpp"

#include <nlohmann/json.hpp>

#include "../records.hpp"
#include "channel_arg.hpp"

namespace shell {

sirm::Result<void, Error> Channel::send(const nlohmann::json& value) const {
    auto sent = sender_->send(value);
    if (!sent) return sirm::fail(Error(ErrorKind::Closed, std::move(sent).error()));
    return {};
}

sirm::Result<void, Error> Channel::send_json(std::string json_text) const {
    auto sent = sender_->send_text(std::move(json_text));
    if (!sent) return sirm::fail(Error(ErrorKind::Closed, std::move(sent).error()));
    return {};
}

bool Channel::is_open() const { return sender_->is_open(); }

sirm::Result<Channel, Error> channel_arg(const Invoke& invoke, std::string_view key) {
    SIRM_TRY(detail::ChannelSender sender, detail::channel_sender_arg(invoke, key));
    return Channel(std::make_shared<const detail::ChannelSender>(std::move(sender)));
}

namespace detail {

sirm::Result<ChannelSender, Error> channel_sender_arg(const Invoke& invoke, std::string_view key) {
    auto id = channel_argument(invoke.command(), invoke.args(), key);
    if (!id) return sirm::fail(Error(ErrorKind::InvalidArgument, std::move(id).error()));
    const auto& page = invoke.webview().record()->page;
    if (!page) return sirm::fail(Error(ErrorKind::Closed, channel_gone_text(invoke.webview().label())));
    // A document number of 0 means the call carries none, so the one loaded now is used. Otherwise
    // the call's own number wins: if the call came from document 3 and the page is now at 4, sends
    // fail instead of reaching document 4.
    const std::uint64_t document = invoke.document() != 0 ? invoke.document() : page->document();
    return ChannelSender(page, document, *id);
}

}  // namespace detail
}  // namespace shell
