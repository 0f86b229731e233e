#pragma once
// Requests from outside to end the process: SIGTERM, SIGINT and SIGHUP, or
// the console's close events on Windows (Ctrl+C, Ctrl+Break, closing the
// console window, log-off, shut-down). The first request runs the handler
// once, on a thread of its own; a later one gets the system's default
// handling, so a close that hangs can still be ended the same way.
#include <functional>
#include <string>

namespace rex {

// `handler` gets the request's name ("SIGTERM", "console close", ...).
// Installing again replaces the handler and arms it anew.
bool InstallTerminationHandler(std::function<void(const std::string& request)> handler);
// Restores the system's handling and stops the handler's thread. Called
// once the close has finished; on Windows this also releases a close event
// that waits for it.
void RemoveTerminationHandler();

}  // namespace rex
