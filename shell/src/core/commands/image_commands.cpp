// "plugin:image|...": images in the caller's resource table, made from pixels or decoded from files.
#include "../app_core.hpp"
#include "command_modules.hpp"
#include "page_resources.hpp"

namespace shell::detail {
namespace {

struct NewImageArgs {
    std::vector<std::uint8_t> rgba;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};
sirm::Result<NewImageArgs, Error> new_image_args(const Invoke& invoke) {
    SIRM_TRY(auto rgba, bytes_arg(invoke, "rgba"));
    SIRM_TRY(auto width, arg<std::uint64_t>(invoke, "width"));
    SIRM_TRY(auto height, arg<std::uint64_t>(invoke, "height"));
    return NewImageArgs{std::move(rgba), width, height};
}

struct BytesArgs {
    std::vector<std::uint8_t> bytes;
};
sirm::Result<BytesArgs, Error> bytes_args(const Invoke& invoke) {
    SIRM_TRY(auto bytes, bytes_arg(invoke, "bytes"));
    return BytesArgs{std::move(bytes)};
}

struct ImagePathArgs {
    std::string path;
};
sirm::Result<ImagePathArgs, Error> image_path_args(const Invoke& invoke) {
    SIRM_TRY(auto path, arg<std::string>(invoke, "path"));
    return ImagePathArgs{std::move(path)};
}

// Shared last step of the commands that make an image: an error passes through as the reply, and
// an image is wrapped as a resource in the table of the caller's web view. The page receives what
// the table's add returns.
Reply added(Call& call, const sirm::Result<std::shared_ptr<const Image>, Error>& image) {
    if (!image) return sirm::fail(image.error());
    return call.caller_webview()->resources.add(std::make_shared<ImageResource>(*image));
}

CommandModule make_image_module() {
    // Decoding is no window work: it runs on the thread the call came on.
    return CommandModule{
        "image",
        {
            command<BytesArgs>("from_bytes", Runs::Anywhere, bytes_args, [](Call& call, BytesArgs& args) -> Reply {
                // The decoder's result goes to added unopened, so a decoding error becomes the
                // reply there.
                return added(call, call.core.backend().decode_image_impl(args.bytes));
            }),
            command<ImagePathArgs>("from_path", Runs::Anywhere, image_path_args, [](Call& call, ImagePathArgs& args) -> Reply {
                // A file that cannot be read ends the call here, before the decoder is asked.
                SIRM_TRY(auto bytes, read_image_file(args.path));
                auto image = call.core.backend().decode_image_impl(bytes);
                // The decoder sees only bytes, so the path is put in front of its error text here
                // to tell the page which file failed.
                if (!image) {
                    return sirm::fail(Error(ErrorKind::InvalidArgument, args.path + ": " + image.error().text()));
                }
                return added(call, image);
            }),
            command<NewImageArgs>("new", Runs::Anywhere, new_image_args, [](Call& call, NewImageArgs& args) -> Reply {
                // The pixels are moved, not copied, into from_rgba; if it refuses them, added
                // replies with its error.
                return added(call, Image::from_rgba(std::move(args.rgba), args.width, args.height));
            }),
            command<RidArgs>("rgba", Runs::Anywhere, rid_args, [](Call& call, RidArgs& args) -> Reply {
                // A rid that image_of does not accept ends the call with its error, so the image
                // below is present.
                SIRM_TRY(auto image, image_of(call, args.rid));
                // Copied into a vector so that JSON renders the pixels as an array with one number
                // per byte.
                return nlohmann::json(std::vector<std::uint8_t>(image->rgba().begin(), image->rgba().end()));
            }),
            command<RidArgs>("size", Runs::Anywhere, rid_args, [](Call& call, RidArgs& args) -> Reply {
                SIRM_TRY(auto image, image_of(call, args.rid));
                // A braced list of pairs that each start with a string becomes a JSON object, here
                // {width, height}.
                return nlohmann::json{{"width", image->width()}, {"height", image->height()}};
            }),
        },
    };
}

}  // namespace

const CommandModule& image_commands() {
    // Built once, on first use; its rows keep their addresses from then on.
    static const CommandModule module = make_image_module();
    return module;
}

}  // namespace shell::detail
