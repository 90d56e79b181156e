/*
 * Writes values as compact JSON and passes them to the page link, turning its refusal into an
 * error text that names the web view.
 */
#include "channel_sender.hpp"

#include <nlohmann/json.hpp>

namespace shell::detail {

std::string channel_gone_text(const std::string& webview_label) {
    return "the page that made this channel is gone from web view " + webview_label;
}

sirm::Result<void, std::string> ChannelSender::send(const nlohmann::json& value) const {
    // With `replace`, bytes that are not UTF-8 become U+FFFD; the default handler would throw.
    return send_text(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

sirm::Result<void, std::string> ChannelSender::send_text(std::string json) const {
    if (!link_->deliver(document_, push_channel, id_.value, std::move(json))) {
        return sirm::fail(channel_gone_text(link_->webview_label()));
    }
    return {};
}

}  // namespace shell::detail
