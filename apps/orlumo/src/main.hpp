#pragma once

namespace travoline_orlumo {

// The program's entry: fills the host and hands over to the recorder core.
int main(int argc, char** argv);

}  // namespace travoline_orlumo
