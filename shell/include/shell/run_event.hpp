#pragma once
// Events of the application's run, delivered on the main thread to every plugin and to the run handler.

namespace shell {

struct RunEvent {
    enum class Kind {
        Ready,  // the event loop runs; the setup hook has just run
        Exit,   // the loop has ended (last window gone, exit asked, SIGINT/SIGTERM); delivered once
    };
    Kind kind = Kind::Ready;
    int exit_code = 0;  // for Exit: the code the process ends with

    [[nodiscard]] bool is_exit() const { return kind == Kind::Exit; }
};

}  // namespace shell
