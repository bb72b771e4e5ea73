// What the web engine needs before the application object is made.
#pragma once

namespace qz::platform {

// Shares GL contexts (the engine asks for it) and, for root, switches off
// Chromium's sandbox, which refuses to start for root: the program and
// every tool that shows web Pages (tests, benchmarks) call this first.
void prepareWebEngine();

}  // namespace qz::platform
