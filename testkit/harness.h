#pragma once
#include <functional>
#include <string>

namespace testkit {

// Puts every module with global state back to its start and selects the
// test backend.
void ResetGame();

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when this process exits normally.
std::string MakeTempDir(const std::string& tag);

// Runs body in a forked child that ends with body's result (skipping the
// exit-time clean-up). Gives that code, 128 + the signal for a child that
// was killed, or -1 when it was still running after timeoutMs (it is then
// killed): a fault that hangs fails the test instead of stopping the suite.
int RunInChild(const std::function<int()>& body, int timeoutMs);

}  // namespace testkit
