#pragma once
// Keyboard shortcuts of menu items, written as pages write them: modifiers and one key joined by "+"
// ("CmdOrCtrl+Shift+N", "Alt+F4", "Ctrl+="). The key is kept as its X keysym name, which GTK reads too.
#include <string>
#include <string_view>

#include "shell/error.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

struct Accelerator {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string key;  // keysym name, lower case for letters: "n", "F5", "Return", "plus"

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Refuses an empty text, an unknown modifier or key, and a text with no key or more than one.
[[nodiscard]] sirm::Result<Accelerator, Error> parse_accelerator(std::string_view text);

// GTK's accelerator text ("<Control><Shift>n").
[[nodiscard]] std::string gtk_accelerator_text(const Accelerator& accelerator);

}  // namespace shell::detail
