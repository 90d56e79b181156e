/*
 * Copies a menu for display here, leaving out the standard items that belong to other platforms
 * and the separators that would then stand first, last or doubled; the input is not changed, and a
 * submenu emptied this way is still kept.
 */
#include "shell/menu.hpp"

namespace shell {

namespace {

bool belongs_to_other_platforms(const MenuItem& item) {
    if (item.kind != MenuItem::Kind::Standard) return false;
    switch (item.standard) {
        case StandardItem::Services:
        case StandardItem::Hide:
        case StandardItem::HideOthers:
        case StandardItem::ShowAll:
            return true;
        default:
            return false;
    }
}

}  // namespace

Menu menu_for_this_platform(const Menu& menu) {
    Menu out;
    for (const Submenu& submenu : menu.submenus) {
        Submenu shown{submenu.title, {}, submenu.enabled};
        for (const MenuItem& item : submenu.items) {
            if (belongs_to_other_platforms(item)) continue;
            const bool separator = item.kind == MenuItem::Kind::Separator;
            // Hide, separator, A, separator, Services, separator, B becomes A, separator, B: the
            // first separator finds an empty list, the third finds a separator already last.
            if (separator && (shown.items.empty() || shown.items.back().kind == MenuItem::Kind::Separator)) {
                continue;
            }
            shown.items.push_back(item);
        }
        while (!shown.items.empty() && shown.items.back().kind == MenuItem::Kind::Separator) shown.items.pop_back();
        out.submenus.push_back(std::move(shown));
    }
    return out;
}

}  // namespace shell
