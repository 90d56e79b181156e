/*
 * Table-driven checks of parse_accelerator, which reads a shortcut as a page writes it, and of
 * gtk_accelerator_text, which writes the parsed result in GTK's syntax. Accepted texts go through
 * both functions and are compared as GTK strings. Refused texts stop at the parser, and the tests
 * look at the message in its error.
 */
#include "core/page_menu/accelerator.hpp"

#include <gtest/gtest.h>

namespace shell::detail {
namespace {

// The last part is the key and the parts before it are modifiers, so "CmdOrCtrl+Shift+N" gives
// <Control><Shift> and a lower-case n. A plus sign is both separator and key: "Ctrl++" means
// Control with plus, and a lone "+" is the key itself. Spaces around the parts do not count.
TEST(Accelerator, ReadsThePagesFormIntoGtksForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"CmdOrCtrl+Shift+N", "<Control><Shift>n"},
        {"Ctrl+n", "<Control>n"},
        {"alt+F4", "<Alt>F4"},
        {"Super+Space", "<Super>space"},
        {"CommandOrControl+Alt+Delete", "<Control><Alt>Delete"},
        {"Shift+PageDown", "<Shift>Page_Down"},
        {"Ctrl+=", "<Control>equal"},
        {"Ctrl++", "<Control>plus"},
        {"Ctrl+Plus", "<Control>plus"},
        {"+", "plus"},
        {"F12", "F12"},
        {"Ctrl + Shift + 1", "<Control><Shift>1"},
        {"Ctrl+ArrowUp", "<Control>Up"},
    };
    for (const auto& [text, gtk] : cases) {
        auto parsed = parse_accelerator(text);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(parsed) << text << ": " << parsed.error().text();
        EXPECT_EQ(gtk_accelerator_text(*parsed), gtk) << text;
    }
}

// These cases mark the parser's edges. "Ctrl+" lacks a key while "Ctrl++" has one, "Ctrl++N"
// leaves an empty part in the middle, and F0 and F25 lie just outside the accepted function keys.
TEST(Accelerator, RefusesWhatIsNoShortcut) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "it is empty"},
        {"   ", "it is empty"},
        {"Ctrl+", "no key"},
        {"Ctrl+Shift", "no key after the modifiers"},
        {"Hyper+N", "\"Hyper\" is no modifier"},
        {"Ctrl+NN", "\"NN\" is no key"},
        {"Ctrl+F0", "\"F0\" is no key"},
        {"Ctrl+F25", "\"F25\" is no key"},
        {"Ctrl++N", "an empty part"},
        {"+N", "an empty part"},
        {"Ctrl+é", "is no key"},
    };
    for (const auto& [text, why] : cases) {
        auto parsed = parse_accelerator(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_NE(parsed.error().text().find(why), std::string::npos) << text << ": " << parsed.error().text();
        // rfind with position 0 can match only at the start, so this is a starts-with test. The
        // message must quote the input exactly as given, blanks included: "Ctrl+F0" begins with:
        // invalid accelerator "Ctrl+F0".
        EXPECT_EQ(parsed.error().text().rfind(std::string("invalid accelerator \"") + text + "\"", 0), 0u);
    }
}

}  // namespace
}  // namespace shell::detail
