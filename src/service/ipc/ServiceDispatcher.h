#pragma once
// The two ways the service runs: under the service manager ("serve") and in
// the console ("run").
#include <cstdint>
#include <functional>

class IServiceHost;

// Service control codes.
constexpr std::uint32_t kServiceControlStop = 1;
constexpr std::uint32_t kServiceControlInterrogate = 4;
constexpr std::uint32_t kServiceControlShutdown = 5;
constexpr std::uint32_t kServiceControlParamChange = 6;
constexpr std::uint32_t kServiceControlSessionChange = 14;
constexpr std::uint32_t kServiceControlPreshutdown = 15;
// Controls the running service accepts: stop, shutdown, parameter change,
// session change and pre-shutdown.
constexpr std::uint32_t kServiceAcceptedControls = 0x18D;

// The "serve" verb: runs the service until the manager stops it (SIGTERM or
// SIGINT). Started by hand (not by the manager) it logs that and returns.
// Always 0.
int RunServiceDispatcher();

// The dispatcher of "serve" once the manager has taken the process: runs
// ServiceMain for `host` on a thread of its own and turns SIGTERM, SIGINT
// (stop) and SIGHUP (parameter change) into controls on the calling thread
// until ServiceMain has returned. A control that arrives before start-up has
// ended waits for it, and is dropped when the start failed.
void RunServiceControls(IServiceHost &host);

// For tests: called on the control thread when a control arrives during
// start-up and is held back. An empty function removes the hook.
void SetHeldControlHook(std::function<void(std::uint32_t control)> hook);

// The "run" verb: serves the pipe in the console until SIGINT or SIGTERM.
// 0 after a clean stop; the error when the pipe could not be served.
int RunForeground();

// Handles one control for the running service; a Windows error number.
std::uint32_t ServiceCtrlHandler(std::uint32_t control, std::uint32_t eventType, void *eventData, void *context);
