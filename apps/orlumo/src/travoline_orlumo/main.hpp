#pragma once
#include "recorder_core/host.hpp"
#include "travoline_orlumo/addresses.hpp"

namespace travoline_orlumo {

// What the application layer hands the core: its windows, links, setup calls, and the plugins
// and schemes it adds to the shell (the pages at orlumo://localhost/, library frames).
recorder_core::host::Host host();

// The program's entry: fills the host with the build's addresses and hands over to the
// recorder core.
int main(int argc, char** argv, const addresses::Addresses& addresses);

}  // namespace travoline_orlumo
