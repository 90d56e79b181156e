#pragma once
// The program's end of a channel that a page made: JSON values sent on it reach the page's handler in
// order, as long as the document that made it is loaded.
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "page_link.hpp"
#include "shell/args.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

class ChannelSender {
public:
    ChannelSender(std::shared_ptr<const PageLink> link, std::uint64_t document, ChannelId id)
        : link_(std::move(link)), document_(document), id_(id) {}

    // Fails, sending nothing, once the page navigated away, reloaded or closed, so its owner can stop.
    [[nodiscard]] sirm::Result<void, std::string> send(const nlohmann::json& value) const;
    // Sends JSON text that is already compact and valid.
    [[nodiscard]] sirm::Result<void, std::string> send_text(std::string json) const;

    [[nodiscard]] bool is_open() const { return link_->is_current(document_); }
    [[nodiscard]] ChannelId id() const { return id_; }
    [[nodiscard]] const std::string& webview_label() const { return link_->webview_label(); }
    [[nodiscard]] const std::shared_ptr<const PageLink>& link() const { return link_; }
    [[nodiscard]] std::uint64_t document() const { return document_; }

private:
    std::shared_ptr<const PageLink> link_;
    std::uint64_t document_;
    ChannelId id_;
};

// The text of a send to a page that is gone.
[[nodiscard]] std::string channel_gone_text(const std::string& webview_label);

}  // namespace shell::detail
