// "plugin:path|...": path names computed as text, and the numbered user and program folders.
#include <filesystem>

#include "../app_core.hpp"
#include "../base_directory.hpp"
#include "../path_names.hpp"
#include "command_modules.hpp"

namespace shell::detail {
namespace {

// A folder is picked by number; the path to append to it is optional.
struct DirectoryArgs {
    std::uint64_t directory = 0;
    std::optional<std::string> path;
};
sirm::Result<DirectoryArgs, Error> directory_args(const Invoke& invoke) {
    SIRM_TRY(auto directory, arg<std::uint64_t>(invoke, "directory"));
    SIRM_TRY(auto path, optional_arg<std::string>(invoke, "path"));
    return DirectoryArgs{directory, std::move(path)};
}

struct PathsArgs {
    std::vector<std::string> paths;
};
// Takes the argument as raw JSON and checks it by hand, so that a wrong container and a wrong
// element give the same message. An empty array passes, so join and resolve can be called with no
// parts at all.
sirm::Result<PathsArgs, Error> paths_args(const Invoke& invoke) {
    SIRM_TRY(auto value, arg<nlohmann::json>(invoke, "paths"));
    const auto mistyped = [&] {
        return Error(ErrorKind::InvalidArgument,
                     invalid_argument_text(invoke.command(), "paths", "expected an array of strings"));
    };
    if (!value.is_array()) return sirm::fail(mistyped());
    PathsArgs args;
    // The first element that is not a string ends the call, and the parts gathered so far are
    // dropped with it.
    for (const auto& part : value) {
        if (!part.is_string()) return sirm::fail(mistyped());
        args.paths.push_back(part.get<std::string>());
    }
    return args;
}

// Shared by the commands that work on one path. Only basename uses ext, and an absent one reaches
// it as an empty text.
struct PathArgs {
    std::string path;
    std::optional<std::string> ext;
};
// Both arguments are read for every command that uses this reader, so an error from reading ext
// also fails commands that ignore it, such as dirname.
sirm::Result<PathArgs, Error> path_args(const Invoke& invoke) {
    SIRM_TRY(auto path, arg<std::string>(invoke, "path"));
    SIRM_TRY(auto ext, optional_arg<std::string>(invoke, "ext"));
    return PathArgs{std::move(path), std::move(ext)};
}

std::string current_folder() {
    // With an error_code the call reports failure here instead of throwing, for example when the
    // working directory has been deleted. The root then stands in, so resolve still has a base to
    // work from.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string("/") : folder.string();
}

// Each entry pairs an argument reader with a handler: the reader runs on the Invoke and its result
// arrives as args. The resolve handler asks for the working directory on each call, so a change of
// directory counts from the next call on.
CommandModule make_path_module() {
    using namespace path_names;
    return CommandModule{
        "path",
        {
            command<DirectoryArgs>("resolve_directory", Runs::Anywhere, directory_args,
                                   [](Call& call, DirectoryArgs& args) -> Reply {
                                       // The folder depends on the number, the app's identifier
                                       // and the environment; if it can't be resolved, the call
                                       // ends here with that error.
                                       SIRM_TRY(auto folder, resolve_base_directory(args.directory,
                                                                                    call.core.context().identifier,
                                                                                    call.core.env()));
                                       // An absent and an empty path mean the same: the folder
                                       // itself, returned without going through join.
                                       if (!args.path || args.path->empty()) return folder.string();
                                       return join({folder.string(), *args.path});
                                   }),
            command<PathsArgs>("join", Runs::Anywhere, paths_args,
                               [](Call&, PathsArgs& args) -> Reply { return join(args.paths); }),
            command<PathsArgs>("resolve", Runs::Anywhere, paths_args,
                               [](Call&, PathsArgs& args) -> Reply { return resolve(args.paths, current_folder()); }),
            command<PathArgs>("normalize", Runs::Anywhere, path_args,
                              [](Call&, PathArgs& args) -> Reply { return normalize(args.path); }),
            command<PathArgs>("dirname", Runs::Anywhere, path_args,
                              [](Call&, PathArgs& args) -> Reply { return dirname(args.path); }),
            command<PathArgs>("extname", Runs::Anywhere, path_args,
                              [](Call&, PathArgs& args) -> Reply { return extname(args.path); }),
            command<PathArgs>("basename", Runs::Anywhere, path_args,
                              [](Call&, PathArgs& args) -> Reply { return basename(args.path, args.ext.value_or("")); }),
            command<PathArgs>("is_absolute", Runs::Anywhere, path_args,
                              [](Call&, PathArgs& args) -> Reply { return is_absolute(args.path); }),
        },
    };
}

}  // namespace

const CommandModule& path_commands() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const CommandModule module = make_path_module();
    return module;
}

}  // namespace shell::detail
